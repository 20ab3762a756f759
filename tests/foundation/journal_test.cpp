// The journal's weights as syslog's priorities: what `journalctl -p warning` shows.
#include "foundation/journal_syslog.h"

#include <gtest/gtest.h>

#include <syslog.h>

namespace ostra {
namespace {

TEST(Journal, EachWeightIsItsSyslogPriority) {
    EXPECT_EQ(syslogPrioritaet(Journalstufe::Warnung), LOG_WARNING);
    EXPECT_EQ(syslogPrioritaet(Journalstufe::Hinweis), LOG_NOTICE);
    EXPECT_EQ(syslogPrioritaet(Journalstufe::Info), LOG_INFO);
}

} // namespace
} // namespace ostra
