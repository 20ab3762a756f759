// The module's command line: its own options answer, Qt's go on to Qt with their values,
// anything else is wrong use (status 2), before any Qt object exists.
#include "startup/aufruf.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ostra {
namespace {

// Puts a program name in front as argv[0], so the cases list just what follows it; an empty case
// still passes a count of 1. The vector is taken by value, so the insert leaves the caller's table
// untouched.
std::optional<int> Aufruf(std::vector<const char*> argumente) {
    argumente.insert(argumente.begin(), "ostra-empfang");
    return AufrufBeantworten(static_cast<int>(argumente.size()), argumente.data());
}

TEST(Aufruf, QtsArgumentsGoOnToQtAndEverythingElseIsWrongUse) {
    struct Fall {
        std::vector<const char*> argumente;
        std::optional<int> status;
    };
    // nullopt lets the start go on, a number ends it with that status. In -platform xcb --hilfe
    // the value is used up by xcb, so --hilfe stands alone and gives 2, while a --version in front
    // of it answers first and gives 0.
    const Fall faelle[] = {
        {{}, std::nullopt},
        {{"-platform", "xcb"}, std::nullopt},
        {{"--platform", "xcb"}, std::nullopt},
        {{"-session", "10d2a7c_1"}, std::nullopt},
        {{"-session=10d2a7c_1"}, std::nullopt},
        {{"-style=fusion", "-stylesheet", "a.qss", "-reverse", "-display", ":1", "-name", "x"}, std::nullopt},
        {{"-qwindowgeometry", "100x100+0+0", "-sync", "-widgetcount"}, std::nullopt},
        // A value is Qt's, whatever it looks like.
        {{"-platform", "--hilfe"}, std::nullopt},
        {{"--hilfe"}, 2},
        {{"-x"}, 2},
        {{"--"}, 2},
        {{"COM1"}, 2},
        {{"-reverse=1"}, 2},
        {{"-platform", "xcb", "--hilfe"}, 2},
        {{"-session", "a", "--version"}, 0},
        {{"--version", "--hilfe"}, 0},
    };
    for (const Fall& f : faelle) {
        std::string name;
        for (const char* a : f.argumente)
            name += std::string(a) + " ";
        SCOPED_TRACE(name);
        EXPECT_EQ(Aufruf(f.argumente), f.status);
    }
}

TEST(Aufruf, WithoutADisplayTheLineNamesWhatWasTriedAndHowTheModuleStarts) {
    // An empty platform or xcb puts the reason on the display, wayland on the platform itself,
    // even with :7 set.
    struct Fall {
        std::string plattform, anzeige, grund;
    } const faelle[] = {
        {"", "", "(DISPLAY ist nicht gesetzt)"},
        {"xcb", "", "(DISPLAY ist nicht gesetzt)"},
        {"", ":7", "(die Anzeige :7 antwortet nicht)"},
        {"wayland", ":7", "(die Qt-Plattform \"wayland\" lässt sich nicht starten)"},
    };
    for (const Fall& f : faelle) {
        const std::string zeile = KeineAnzeigeText(f.plattform, f.anzeige);
        EXPECT_NE(zeile.find(f.grund), std::string::npos) << zeile;
        EXPECT_NE(zeile.find("grafischen Sitzung"), std::string::npos) << zeile;
        // The first line feed must be the last character. Without one, find gives npos, which
        // differs from size() - 1 for a text that is not empty.
        EXPECT_EQ(zeile.find('\n'), zeile.size() - 1) << "one line";
    }
}

} // namespace
} // namespace ostra
