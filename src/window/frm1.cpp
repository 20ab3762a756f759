#include "window/frm1.h"

#include "foundation/fensterplatz.h"
#include "serial/leitung.h"
#include "startup/start.h"
#include "window/bilder.h"
#include "window/farben.h"
#include "window/fenster.h"
#include "window/wertanzeige.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace ostra {

namespace {
constexpr int kEmpfangsabfrageMs = 1000;

// Drops what a layout and the layouts nested in it have summed up.
void LayoutVergessen(QLayoutItem* eintrag) {
    eintrag->invalidate();
    if (QLayout* l = eintrag->layout())
        for (int i = 0; QLayoutItem* kind = l->itemAt(i); ++i)
            if (kind->layout())
                LayoutVergessen(kind);
}

// Drops what `w`, the widgets round it up to `oben` and all their layouts have summed up:
// they learn of a change inside them by posted requests, one nesting level at a time.
void MessungVergessen(QWidget* w, const QWidget* oben) {
    for (QWidget* x = w; x && x != oben; x = x->parentWidget()) {
        x->updateGeometry();
        if (x->layout())
            LayoutVergessen(x->layout());
    }
}

constexpr int kRahmenTaktMs = 20;
constexpr int kRahmenVersuche = 150; // 3 s: a window manager frames a window at once or never
constexpr int kNachpassen = 3;
constexpr int kAuszeichnungPunkte = 14; // the title and the link's state

QList<QRect> Bildschirme() {
    QList<QRect> flaechen;
    for (const QScreen* schirm : QGuiApplication::screens())
        flaechen.append(schirm->availableGeometry());
    return flaechen;
}
} // namespace

Frm1::Frm1(Modul& m)
    : frm1_Timer1(Zeitgeber::Art::Minutentakt, 60000, minutenWecker_, *m.d.uhr),
      frm1_Timer2(Zeitgeber::Art::Intervall, kEmpfangsabfrageMs, abfrageWecker_, *m.d.uhr), m_(m) {
    ui.setupUi(this);
    farbenAnwenden();
    ui.frm1_Statusfeld->aussehenAnwenden(); // its lines are in it only now
    KlartextLabels(this);
    QApplication::instance()->installEventFilter(&klartexttipps_);
    ui.frm1_List1->setModel(&frm1_List1_Eintraege);
    // The picture is read once, for the window and for the icon.
    ui.frm1_Bild->setPixmap(OstraBild());
    frm1_iml1.append(QIcon(ui.frm1_Bild->pixmap()));
    setWindowIcon(frm1_iml1.first());

    EnterDruecktKnoepfe(*this);
    connect(ui.frm1_cmd1, &QPushButton::clicked, this, [this] { frm1_cmd1_Click(m_); });
    connect(ui.frm1_cmd2, &QPushButton::clicked, this, [this] { frm1_cmd2_Click(m_); });
    connect(ui.frm1_cmd3, &QPushButton::clicked, this, [this] { frm1_cmd3_Click(m_); });
    connect(ui.frm1_cmd4, &QPushButton::clicked, this, [this] { frm1_cmd4_Click(m_); });
    connect(ui.frm1_cmd5, &QPushButton::clicked, this, [this] { frm1_cmd5_Click(m_); });
    connect(ui.frm1_Option1, &QCheckBox::clicked, this, [this](bool an) { frm1_Option1_Click(m_, an); });
    connect(ui.frm1_Option2, &QCheckBox::clicked, this, [this](bool an) { frm1_Option2_Click(m_, an); });
    connect(ui.frm1_Option3, &QCheckBox::clicked, this, [this](bool an) { frm1_Option3_Click(m_, an); });
    connect(ui.frm1_Option4, &QCheckBox::clicked, this, [this](bool an) { frm1_Option4_Click(m_, an); });
    connect(ui.frm1_Combo1, &QComboBox::activated, this,
            [this] { frm1_Combo1_Click(m_, ui.frm1_Combo1->currentText()); });
    frm1_Timer1.beiTakt = [this] { frm1_Timer1_Timer(m_); };
    frm1_Timer2.beiTakt = [this] { frm1_Timer2_Timer(m_); };
    for (Wertanzeige* anzeige : findChildren<Wertanzeige*>())
        werteBeobachten(anzeige);
    connect(ui.frm1_Meldung, &Meldungszeile::textGeaendert, this, &Frm1::hoeheEinpassen);
    rahmenWarten_.setInterval(kRahmenTaktMs);
    connect(&rahmenWarten_, &QTimer::timeout, this, &Frm1::rahmenAusgleichen);
    QMetaObject::invokeMethod(this, &Frm1::auszeichnen, Qt::QueuedConnection);
}

// The title and the link's state stand in a larger bold face. Looking that face up and
// loading it costs more than all the window's other text, and the telephone system's ACK
// need not wait for it: it is set in the first turn of the event loop, after the port's
// open and before anything draws the window. The layout grows the window by what the face
// takes, and the values are fitted to the screen again.
void Frm1::auszeichnen() {
    QFont gross;
    gross.setPointSize(kAuszeichnungPunkte);
    gross.setBold(true);
    ui.frm1_Text30->setFont(gross);
    ui.frm1_Text20->setFont(gross);
    einpassen();
}

void Frm1::platzieren(QPoint rahmen) {
    gewuenscht_ = rahmen;
    // No frame yet: the window's own top line must be on a screen.
    platz_ = Fensterplatz(QRect(rahmen, size()), Bildschirme(), 0);
    gesetzt_ = {platz_};
    move(platz_);
    rahmenOffen_ = true;
    rahmenVersuche_ = 0;
    rahmenWarten_.start();
}

void Frm1::minimiertZeigen() {
    show();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        setWindowState(windowState() | Qt::WindowMinimized);
        return;
    }
    minimieren_ = true;
    rahmenVersuche_ = 0;
    rahmenWarten_.start();
}

// On X11 a window is placed by its inner area (Qt asks for static gravity), and its frame
// is known only after the window manager has put one round it. Then the inner area is moved
// by the frame's margins, once, so that the frame stands where it was asked to stand.
void Frm1::rahmenAusgleichen() {
    QWindow* fenster = windowHandle();
    const QMargins rand = fenster ? fenster->frameMargins() : QMargins();
    const bool aufgeben = ++rahmenVersuche_ >= kRahmenVersuche; // no window manager
    // An X11 window manager lets a request to minimise go by until it has taken the window
    // over and shown it, and a move after it brings the window back; so it is asked once the
    // window is on the screen and in its place.
    if (minimieren_ && ((!rahmenOffen_ && fenster && fenster->isExposed()) || aufgeben)) {
        minimieren_ = false;
        setWindowState(windowState() | Qt::WindowMinimized);
    }
    if (rahmenOffen_ && (!rand.isNull() || aufgeben)) {
        rahmenOffen_ = false;
        // Without a window manager there is no frame: the window is its own.
        rahmen_ = rand;
        rahmenBekannt_ = true;
        // Where the window manager framed it is not a person's move.
        gesetzt_.append(frameGeometry().topLeft());
        // The frame takes width: the values are fitted again before the window is placed.
        einpassen();
        nachziehen(!rand.isNull());
    }
    if (!minimieren_ && !rahmenOffen_)
        rahmenWarten_.stop();
}

void Frm1::nachziehen(bool auchVerschoben) {
    QWindow* fenster = windowHandle();
    if (!rahmenBekannt_ || !fenster || (!auchVerschoben && verschoben()))
        return;
    const QSize rahmenGroesse = size().grownBy(rahmen_);
    platz_ = Fensterplatz(QRect(gewuenscht_, rahmenGroesse), Bildschirme(), rahmen_.top());
    if (!gesetzt_.contains(platz_))
        gesetzt_.append(platz_);
    const QPoint innen = platz_ + QPoint(rahmen_.left(), rahmen_.top());
    if (fenster->position() != innen)
        fenster->setPosition(innen);
}

// The layout settles after the window is shown (fonts, style sheets, values fitted anew):
// the place is worked out again for the size the frame has now.
void Frm1::resizeEvent(QResizeEvent* ereignis) {
    QMainWindow::resizeEvent(ereignis);
    if (ereignis->size().width() != ereignis->oldSize().width())
        hoeheEinpassen();
    nachziehen();
    zuBreitPruefen();
}

// A window manager still framing the window at the size it was shown with may answer a resize
// asked meanwhile with that size, and the frame then reaches beyond the width the last fit
// settled on: it is fitted again, in the next turn of the event loop, a few times in a row at
// most (a window manager that keeps to its size is not fought with). A maximised or full-screen
// window has the size its window manager gives it.
void Frm1::zuBreitPruefen() {
    if (!rahmenBekannt_ || einpassenLaeuft_ || hoeheLaeuft_ || sammeln_ > 0 || nachpassenFaellig_ ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    if (width() <= zulaessig_) {
        nachgepasst_ = 0;
        return;
    }
    if (nachgepasst_ >= kNachpassen)
        return;
    ++nachgepasst_;
    nachpassenFaellig_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            nachpassenFaellig_ = false;
            einpassen();
        },
        Qt::QueuedConnection);
}

Frm1::~Frm1() = default;

int Frm1::panelHinzufuegen(const QString& text) {
    auto* label = new Wertanzeige(text, ui.frm1_sb1);
    label->setIndent(4);
    label->setObjectName(QStringLiteral("frm1_sb1_Panel%1").arg(panels_.size() + 1));
    ui.frm1_sb1->addWidget(label);
    panels_.append(label);
    werteBeobachten(label);
    einpassen();
    return static_cast<int>(panels_.size());
}

void Frm1::panelBreite(int nummer, int pixel) {
    if (Wertanzeige* p = panel(nummer)) {
        p->setMindestbreite(pixel);
        einpassen();
    }
}

void Frm1::panelVertieft(int nummer) {
    if (Wertanzeige* p = panel(nummer)) {
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->neuMessen();
        einpassen();
    }
}

void Frm1::panelFuellend(int nummer) {
    Wertanzeige* p = panel(nummer);
    if (!p)
        return;
    // The bar takes a widget's share of free width only when it is added; so the panel is
    // taken out and put back at its own place.
    ui.frm1_sb1->removeWidget(p);
    ui.frm1_sb1->insertWidget(nummer - 1, p, 1);
    p->show();
}

Wertanzeige* Frm1::panel(int nummer) const {
    return (nummer >= 1 && nummer <= panels_.size()) ? panels_[nummer - 1] : nullptr;
}

void Frm1::werteBeobachten(Wertanzeige* anzeige) {
    connect(anzeige, &Wertanzeige::inhaltGeaendert, this, &Frm1::einpassen);
}

QList<Wertanzeige*> Frm1::werte() const {
    return findChildren<Wertanzeige*>();
}

// The frame's margins as the platform knows them now (none before a window manager has
// framed the window), or as they were when last known.
QMargins Frm1::rahmenJetzt() const {
    const QWindow* fenster = windowHandle();
    return fenster && !fenster->frameMargins().isNull() ? fenster->frameMargins() : rahmen_;
}

int Frm1::randBreite() const {
    const QMargins rand = rahmenJetzt();
    return rand.left() + rand.right();
}

int Frm1::verfuegbareBreite() const {
    const QScreen* bildschirm = screen();
    if (!bildschirm)
        return QWIDGETSIZE_MAX;
    return bildschirm->availableGeometry().width() - randBreite();
}

int Frm1::breiteBisZumRand() const {
    const QScreen* bildschirm = screen();
    if (!bildschirm)
        return QWIDGETSIZE_MAX;
    const QRect flaeche = bildschirm->availableGeometry();
    // A frame pulled onto the screen is pulled as far as it fits, whatever its width.
    const bool bewegt = verschoben();
    if (!bewegt && platz_ != gewuenscht_)
        return QWIDGETSIZE_MAX;
    // Where it was asked to stand, or where a person moved it since.
    const int links = bewegt ? frameGeometry().x() : platz_.x();
    return flaeche.right() + 1 - std::clamp(links, flaeche.left(), flaeche.right()) - randBreite();
}

int Frm1::mindestbreiteJetzt() {
    // A layout learns of a new least width of a widget inside it by posted requests, one
    // nesting level at a time, and a layout nested in another keeps its old sums until
    // then. Here every value, the widgets around it and all their layouts are asked anew,
    // so the answer holds at once.
    for (Wertanzeige* w : werte())
        MessungVergessen(w, this);
    if (layout())
        LayoutVergessen(layout());
    return minimumSizeHint().width();
}

void Frm1::einpassen() {
    if (sammeln_ > 0) {
        einpassenFaellig_ = true;
        return;
    }
    einpassenFaellig_ = false;
    if (einpassenLaeuft_)
        return;
    einpassenLaeuft_ = true;
    QList<Wertanzeige*> alle = werte();
    for (Wertanzeige* w : alle)
        w->setGrenze(INT_MAX);
    const int schirm = verfuegbareBreite();
    int erlaubt = std::min(schirm, breiteBisZumRand());
    int breite = mindestbreiteJetzt();
    if (breite > erlaubt && erlaubt < schirm) {
        // Whether the frame could fit from where it stands at all, with every value cut.
        for (Wertanzeige* w : alle)
            w->setGrenze(0);
        if (mindestbreiteJetzt() > erlaubt)
            erlaubt = schirm;
        for (Wertanzeige* w : alle)
            w->setGrenze(INT_MAX);
        breite = mindestbreiteJetzt();
    }
    if (breite > erlaubt) {
        // The widest values first, each by the excess that is left; then every value
        // whose whole text does not widen the window again gets it back (it did not stand
        // in the widest row).
        std::stable_sort(alle.begin(), alle.end(), [](const Wertanzeige* a, const Wertanzeige* b) {
            return a->volleBreite() > b->volleBreite();
        });
        QList<Wertanzeige*> gekuerzt;
        for (Wertanzeige* w : alle) {
            if (breite <= erlaubt)
                break;
            w->setGrenze(std::max(0, w->volleBreite() - (breite - erlaubt)));
            gekuerzt.prepend(w);
            breite = mindestbreiteJetzt();
        }
        for (Wertanzeige* w : gekuerzt) {
            const int grenze = w->grenze();
            w->setGrenze(INT_MAX);
            const int danach = mindestbreiteJetzt();
            if (danach > std::max(erlaubt, breite))
                w->setGrenze(grenze);
            else
                breite = danach;
        }
        // The layouts' sums as they stand now, not as the last trial left them.
        breite = mindestbreiteJetzt();
    }
    // A window that grew before the values were shortened gives the room back. Its least
    // size follows its layout only when the layout next runs: that is now, or the window
    // could not be made narrower than it was.
    if (layout())
        layout()->activate();
    zulaessig_ = std::max(breite, erlaubt);
    if (width() > erlaubt)
        resize(std::max(breite, std::min(sizeHint().width(), erlaubt)), height());
    einpassenLaeuft_ = false;
    hoeheEinpassen();
}

void Frm1::hoeheEinpassen() {
    if (sammeln_ > 0) {
        einpassenFaellig_ = true;
        return;
    }
    QWidget* mitte = centralWidget();
    QLayout* l = mitte ? mitte->layout() : nullptr;
    if (hoeheLaeuft_ || !l)
        return;
    hoeheLaeuft_ = true;
    // The sums the layouts and the widgets round the line keep may be those of the text before.
    MessungVergessen(ui.frm1_Meldung, this);
    LayoutVergessen(l);
    const int noetig =
        l->hasHeightForWidth() ? l->totalHeightForWidth(mitte->width()) : l->totalMinimumSize().height();
    const int fehlt = noetig - mitte->height();
    int neu = height();
    if (fehlt > 0) {
        int frei = QWIDGETSIZE_MAX;
        if (const QScreen* bildschirm = screen()) {
            const QMargins rand = rahmenJetzt();
            frei = bildschirm->availableGeometry().height() - rand.top() - rand.bottom();
        }
        neu = std::max(height(), std::min(height() + fehlt, frei));
    } else if (fehlt < 0 && gewachsen_ > 0) {
        neu = height() - std::min(gewachsen_, -fehlt);
    }
    if (neu != height()) {
        gewachsen_ = std::max(0, gewachsen_ + neu - height());
        resize(width(), neu);
    }
    hoeheLaeuft_ = false;
}

void Frm1::farbenAnwenden() {
    if (farbenLaufen_)
        return;
    farbenLaufen_ = true;
    const QPalette& p = palette();
    // The grey captions by their own palette's text colour, like the status box's lines (the
    // box colours itself and its lines, Statusfeld).
    const QColor neben = Nebentext(p);
    for (QWidget* w : {static_cast<QWidget*>(ui.frm1_Text12), static_cast<QWidget*>(ui.frm1_text1),
                       static_cast<QWidget*>(ui.frm1_Text3), static_cast<QWidget*>(ui.frm1_Text5),
                       static_cast<QWidget*>(ui.frm1_Text7), static_cast<QWidget*>(ui.frm1_Text11),
                       static_cast<QWidget*>(ui.frm1_Text13)})
        TextfarbeSetzen(*w, neben);
    farbenLaufen_ = false;
}

void Frm1::changeEvent(QEvent* ereignis) {
    QMainWindow::changeEvent(ereignis);
    if (ereignis->type() != QEvent::PaletteChange && ereignis->type() != QEvent::ApplicationPaletteChange)
        return;
    farbenAnwenden();
}

void Frm1::closeEvent(QCloseEvent* ereignis) {
    bool abbrechen = false;
    frm1_Close(m_, abbrechen);
    if (abbrechen)
        ereignis->ignore();
    else
        ereignis->accept();
}

} // namespace ostra
