// ostra-sitzungsende: a minimal X session manager (XSMP over libSM/libICE) for the tests.
//
// It plays the part of a desktop that is logging out: Qt's X11 platform registers with it when
// SESSION_MANAGER names it, and on request it sends the shutdown save that a real logout sends
// (global, shutdown, interact style Any, not fast). The client's interaction requests are
// granted at once, so a program can show its boxes; whatever the client does is reported on
// stdout, one line per event:
//
//   ADRESSE <network ids>           first line: the value for SESSION_MANAGER
//   ANGEMELDET <client id>          a client registered (the initial local save follows)
//   GESICHERT erfolg=<0|1>          the client finished a save that was no shutdown
//   FRAGE dialog=<0|1>              InteractRequest (0 errors only, 1 normal)
//   ERLAUBT                         Interact sent
//   INTERAKTION_ENDE abbrechen=<0|1>
//   PHASE2                          the client asked for phase 2; it is granted at once
//   FERTIG erfolg=<0|1>             SaveYourselfDone of the shutdown save
//   ABGEMELDET                      the client closed its connection or the connection broke
//   FEHLER <text>
//
// Commands on stdin, one per line:
//   herunterfahren   the shutdown save to every registered client
//   sterben          Die to every registered client
//   abbrechen        ShutdownCancelled to every registered client
//   ende             leave (also at the end of stdin, on SIGTERM and SIGINT)
//
// Only local connections are offered and accepted; authentication is host based, so no
// ICE authority file is needed (point ICEAUTHORITY at a file of the test's own for both sides).

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libICE's own transport layer: without this it also listens on TCP, which a test has no
// use for. The function is exported by libICE but declared only in its private headers.
extern "C" int _IceTransNoListen(const char* protocol);

namespace {

volatile sig_atomic_t gEnde = 0;

void beiSignal(int) {
    gEnde = 1;
}

struct Kunde {
    SmsConn sms = nullptr;
    std::string id;
    bool imHerunterfahren = false;
};

std::vector<Kunde*> gKunden;
std::vector<IceConn> gVerbindungen;

void melden(const std::string& zeile) {
    std::printf("%s\n", zeile.c_str());
    std::fflush(stdout);
}

void verbindungBeobachten(IceConn ice, IcePointer, Bool oeffnet, IcePointer*) {
    if (oeffnet)
        gVerbindungen.push_back(ice);
    else
        gVerbindungen.erase(std::remove(gVerbindungen.begin(), gVerbindungen.end(), ice),
                            gVerbindungen.end());
}

void kundeEntfernen(Kunde* k) {
    gKunden.erase(std::remove(gKunden.begin(), gKunden.end(), k), gKunden.end());
    delete k;
}

void verbindungSchliessen(IceConn ice) {
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

// --- what the client says ---------------------------------------------------------------

Status anmelden(SmsConn sms, SmPointer daten, char* vorherigeId) {
    auto* k = static_cast<Kunde*>(daten);
    char* id = vorherigeId != nullptr ? vorherigeId : SmsGenerateClientID(sms);
    if (id == nullptr)
        return 0;
    k->id = id;
    std::free(id); // both come from malloc, and the reply copies the text
    SmsRegisterClientReply(sms, const_cast<char*>(k->id.c_str()));
    melden("ANGEMELDET " + k->id);
    // A client new to the session gets a local save at once, as the protocol asks.
    if (vorherigeId == nullptr)
        SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void interaktionErbeten(SmsConn sms, SmPointer, int dialog) {
    melden("FRAGE dialog=" + std::to_string(dialog == SmDialogNormal ? 1 : 0));
    SmsInteract(sms);
    melden("ERLAUBT");
}

void interaktionBeendet(SmsConn, SmPointer, Bool abbrechen) {
    melden(std::string("INTERAKTION_ENDE abbrechen=") + (abbrechen ? "1" : "0"));
}

void sicherungErbeten(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {
    // A client asking for a save of its own is not needed by the tests.
}

void phase2Erbeten(SmsConn sms, SmPointer) {
    melden("PHASE2");
    SmsSaveYourselfPhase2(sms);
}

void gesichert(SmsConn, SmPointer daten, Bool erfolg) {
    auto* k = static_cast<Kunde*>(daten);
    const std::string wert = erfolg ? "1" : "0";
    if (k->imHerunterfahren) {
        k->imHerunterfahren = false;
        melden("FERTIG erfolg=" + wert);
    } else {
        melden("GESICHERT erfolg=" + wert);
    }
}

void abmelden(SmsConn sms, SmPointer daten, int anzahl, char** gruende) {
    IceConn ice = SmsGetIceConnection(sms);
    SmFreeReasons(anzahl, gruende);
    SmsCleanUp(sms);
    kundeEntfernen(static_cast<Kunde*>(daten));
    verbindungSchliessen(ice);
    melden("ABGEMELDET");
}

void eigenschaftenSetzen(SmsConn, SmPointer, int anzahl, SmProp** eigenschaften) {
    for (int i = 0; i < anzahl; ++i)
        SmFreeProperty(eigenschaften[i]);
    std::free(eigenschaften);
}

void eigenschaftenLoeschen(SmsConn, SmPointer, int anzahl, char** namen) {
    for (int i = 0; i < anzahl; ++i)
        std::free(namen[i]);
    std::free(namen);
}

void eigenschaftenLesen(SmsConn sms, SmPointer) {
    SmsReturnProperties(sms, 0, nullptr);
}

Status neuerKunde(SmsConn sms, SmPointer, unsigned long* maske, SmsCallbacks* rueckrufe, char**) {
    auto* k = new Kunde;
    k->sms = sms;
    gKunden.push_back(k);
    *maske = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
             SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
             SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
             SmsGetPropertiesProcMask;
    rueckrufe->register_client = {anmelden, k};
    rueckrufe->interact_request = {interaktionErbeten, k};
    rueckrufe->interact_done = {interaktionBeendet, k};
    rueckrufe->save_yourself_request = {sicherungErbeten, k};
    rueckrufe->save_yourself_phase2_request = {phase2Erbeten, k};
    rueckrufe->save_yourself_done = {gesichert, k};
    rueckrufe->close_connection = {abmelden, k};
    rueckrufe->set_properties = {eigenschaftenSetzen, k};
    rueckrufe->delete_properties = {eigenschaftenLoeschen, k};
    rueckrufe->get_properties = {eigenschaftenLesen, k};
    return 1;
}

Bool nurLokal(char* rechner) {
    return rechner != nullptr && std::strncmp(rechner, "local/", 6) == 0;
}

void stillerEaFehler(IceConn) {
    // The default handler ends the process; a client that goes away is an ordinary event here.
}

// --- what the test asks -----------------------------------------------------------------

void befehl(const std::string& zeile) {
    if (zeile == "herunterfahren" || zeile == "sterben" || zeile == "abbrechen") {
        if (gKunden.empty()) {
            melden("FEHLER kein Kunde angemeldet");
            return;
        }
        for (Kunde* k : gKunden) {
            if (zeile == "herunterfahren") {
                k->imHerunterfahren = true;
                SmsSaveYourself(k->sms, SmSaveGlobal, True, SmInteractStyleAny, False);
            } else if (zeile == "sterben") {
                SmsDie(k->sms);
            } else {
                SmsShutdownCancelled(k->sms);
            }
        }
    } else if (zeile == "ende") {
        gEnde = 1;
    } else if (!zeile.empty()) {
        melden("FEHLER unbekannter Befehl: " + zeile);
    }
}

// The connection carries no client yet or none any more: a broken or refused handshake.
Kunde* kundeZu(IceConn ice) {
    for (Kunde* k : gKunden)
        if (SmsGetIceConnection(k->sms) == ice)
            return k;
    return nullptr;
}

void verbindungBearbeiten(IceConn ice) {
    const IceProcessMessagesStatus s = IceProcessMessages(ice, nullptr, nullptr);
    if (s == IceProcessMessagesSuccess) {
        const IceConnectStatus z = IceConnectionStatus(ice);
        if (z == IceConnectRejected || z == IceConnectIOError)
            verbindungSchliessen(ice);
        return;
    }
    if (s == IceProcessMessagesIOError) {
        if (Kunde* k = kundeZu(ice)) {
            SmsCleanUp(k->sms);
            kundeEntfernen(k);
            melden("ABGEMELDET");
        }
        verbindungSchliessen(ice);
    }
    // IceProcessMessagesConnectionClosed: the connection is gone already.
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "Aufruf: %s  (Befehle auf stdin: herunterfahren, sterben, abbrechen, ende)\n",
                     argv[0]);
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = beiSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    char fehler[256] = "";
    if (!SmsInitialize("Ostra", "1.0", neuerKunde, nullptr, nurLokal, sizeof fehler, fehler)) {
        std::fprintf(stderr, "ostra-sitzungsende: SmsInitialize: %s\n", fehler);
        return 1;
    }
    IceSetIOErrorHandler(stillerEaFehler);
    IceAddConnectionWatch(verbindungBeobachten, nullptr);
    _IceTransNoListen("tcp");

    int anzahl = 0;
    IceListenObj* lauscher = nullptr;
    if (!IceListenForConnections(&anzahl, &lauscher, sizeof fehler, fehler) || anzahl == 0) {
        std::fprintf(stderr, "ostra-sitzungsende: IceListenForConnections: %s\n", fehler);
        return 1;
    }
    for (int i = 0; i < anzahl; ++i)
        IceSetHostBasedAuthProc(lauscher[i], nurLokal);
    char* adresse = IceComposeNetworkIdList(anzahl, lauscher);
    melden(std::string("ADRESSE ") + adresse);
    std::free(adresse);

    std::string eingabe;
    bool eingabeOffen = true;
    while (!gEnde) {
        std::vector<pollfd> fds;
        if (eingabeOffen)
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        const size_t ersterLauscher = fds.size();
        for (int i = 0; i < anzahl; ++i)
            fds.push_back({IceGetListenConnectionNumber(lauscher[i]), POLLIN, 0});
        const size_t ersteVerbindung = fds.size();
        const std::vector<IceConn> verbindungen = gVerbindungen;
        for (IceConn ice : verbindungen)
            fds.push_back({IceConnectionNumber(ice), POLLIN, 0});

        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (eingabeOffen && fds[0].revents != 0) {
            char puffer[256];
            const ssize_t n = read(STDIN_FILENO, puffer, sizeof puffer);
            if (n <= 0) {
                eingabeOffen = false;
                gEnde = 1;
            } else {
                eingabe.append(puffer, static_cast<size_t>(n));
                for (size_t ende; (ende = eingabe.find('\n')) != std::string::npos;) {
                    befehl(eingabe.substr(0, ende));
                    eingabe.erase(0, ende + 1);
                }
            }
        }
        for (int i = 0; i < anzahl; ++i) {
            if (fds[ersterLauscher + static_cast<size_t>(i)].revents == 0)
                continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(lauscher[i], &status);
            if (ice == nullptr || status != IceAcceptSuccess)
                melden("FEHLER Verbindung nicht angenommen");
        }
        for (size_t i = 0; i < verbindungen.size(); ++i) {
            IceConn ice = verbindungen[i];
            const bool nochDa =
                std::find(gVerbindungen.begin(), gVerbindungen.end(), ice) != gVerbindungen.end();
            if (nochDa && fds[ersteVerbindung + i].revents != 0)
                verbindungBearbeiten(ice);
        }
    }

    for (Kunde* k : std::vector<Kunde*>(gKunden)) {
        IceConn ice = SmsGetIceConnection(k->sms);
        SmsCleanUp(k->sms);
        kundeEntfernen(k);
        verbindungSchliessen(ice);
    }
    IceFreeListenObjs(anzahl, lauscher);
    return 0;
}
