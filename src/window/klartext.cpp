#include "window/klartext.h"

#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QWidget>

namespace ostra {

QString TippAlsHtml(const QString& text) {
    if (text.isEmpty())
        return {};
    // As a plain tip stands: on its own lines, never wrapped (a tip in HTML is wrapped at
    // any blank or "/" otherwise, a path over many short lines).
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString TextAlsMarkup(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

void KlartextLabels(QWidget* wurzel) {
    if (auto* label = qobject_cast<QLabel*>(wurzel))
        label->setTextFormat(Qt::PlainText);
    for (QLabel* label : wurzel->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

bool Klartexttipps::eventFilter(QObject* objekt, QEvent* ereignis) {
    if (ereignis->type() != QEvent::ToolTip || !objekt->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(objekt);
    // A widget without a tip of its own (an item view's cells, the tray's XEmbed window)
    // goes on to Qt, and from there to the parent, which passes here again.
    if (w->toolTip().isEmpty())
        return false;
    const auto* hilfe = static_cast<QHelpEvent*>(ereignis);
    QToolTip::showText(hilfe->globalPos(), TippAlsHtml(w->toolTip()), w, QRect(), w->toolTipDuration());
    return true;
}

} // namespace ostra
