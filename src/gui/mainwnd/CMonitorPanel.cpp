#include "gui/mainwnd/CMonitorPanel.h"
#include "core/base/ResourceIds.h"
#include "core/line/CommTypes.h"
#include "gui/look/CVqDialog.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

const QColor CMonitorPanel::READOUT_RED(224, 0, 0);
const QColor CMonitorPanel::STALE_GREY(140, 140, 140);

namespace {

const int READOUTS[] = {IDC_MON_SPEED, IDC_MON_VOLTAGE, IDC_MON_CURRENT, IDC_MON_GIVEN, IDC_MON_FEEDBACK};
constexpr int GAP = 2;           // pixels between a grown run-state field and the run information
constexpr int SMALLEST_PX = 9;   // no text is drawn smaller
constexpr int FRAME_MARGIN = 4;  // pixels kept free above the frame's lower edge
constexpr int WRAP = Qt::AlignHCenter | Qt::TextWordWrap;

// The height a text takes wrapped to width.
int WrappedHeight(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 100000), WRAP, text).height();
}

bool Fits(const QFont &font, const QString &text, const QRect &box)
{
    const QRect need = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), box.size()), WRAP, text);
    return need.width() <= box.width() && need.height() <= box.height();
}

}  // namespace

CMonitorPanel::CMonitorPanel(CVqDialog &dlg) : m_dlg(dlg)
{
    auto field = [this](int id, int points, const QColor &colour) {
        auto *label = m_dlg.Ctl<QLabel>(id);
        label->setFont(CVqDialog::TemplateFont("Arial", points));
        FIELD &f = m_Fields[id];
        f.pLabel = label;
        f.colour = colour;
        return label;
    };
    for (int id : READOUTS) {
        QLabel *l = field(id, 15, READOUT_RED);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, Qt::white);
        l->setPalette(pal);
        l->setAutoFillBackground(true);
    }
    field(IDC_RUN_STATE, RUN_STATE_POINTS, READOUT_RED);
    field(IDC_RUN_INFO, RUN_INFO_POINTS, Qt::black);

    m_rcState = m_dlg.Ctl(IDC_RUN_STATE)->geometry();
    m_rcInfo = m_dlg.Ctl(IDC_RUN_INFO)->geometry();
    m_rcRoom = m_rcState.united(m_rcInfo);
    // The frame around both: a description may take its whole inside, below its title.
    for (QGroupBox *g : m_dlg.findChildren<QGroupBox *>()) {
        const QRect frame = g->geometry();
        if (!frame.contains(m_rcState) || !frame.contains(m_rcInfo))
            continue;
        const int title = QFontMetrics(g->font()).height();
        m_rcRoom = QRect(QPoint(frame.left() + FRAME_MARGIN, frame.top() + title),
                         QPoint(frame.right() - FRAME_MARGIN, frame.bottom() - FRAME_MARGIN))
                       .united(m_rcRoom);
    }

    // Nothing read yet: the template's texts are no values of a drive.
    for (auto it = m_Fields.begin(); it != m_Fields.end(); ++it) {
        it->strLive = it->pLabel->text();
        it->nFreshness = VF_NONE;
        it->strWhy = QStringLiteral("The port is closed.");
        Show(it.key());
    }
}

bool CMonitorPanel::Owns(int id)
{
    for (int r : READOUTS)
        if (r == id)
            return true;
    return id == IDC_RUN_STATE || id == IDC_RUN_INFO;
}

void CMonitorPanel::SetText(int id, const QString &text)
{
    auto it = m_Fields.find(id);
    if (it == m_Fields.end())
        return;
    it->strLive = text;
    Show(id);
}

void CMonitorPanel::SetFreshness(int id, int freshness, const QString &why)
{
    auto it = m_Fields.find(id);
    if (it == m_Fields.end())
        return;
    it->nFreshness = freshness;
    it->strWhy = why;
    Show(id);
}

void CMonitorPanel::Show(int id)
{
    FIELD &f = m_Fields[id];
    QString text = f.strLive;
    QColor colour = f.colour;
    if (f.nFreshness == VF_NONE) {
        text.clear();
    } else if (f.nFreshness == VF_STALE) {
        colour = STALE_GREY;
        // The blinking word stands still: a value that is not live does not blink.
        if (id == IDC_RUN_STATE && text.isEmpty())
            text = f.strLastShown;
    }
    if (!text.isEmpty())
        f.strLastShown = text;

    QPalette pal = f.pLabel->palette();
    if (pal.color(QPalette::WindowText) != colour) {
        pal.setColor(QPalette::WindowText, colour);
        f.pLabel->setPalette(pal);
    }
    f.pLabel->setToolTip(f.nFreshness == VF_FRESH ? QString() : f.strWhy);
    // A label breaks its lines at \n alone.
    f.pLabel->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    if (id == IDC_RUN_STATE)
        LayOutRunInfo(text);
    else if (id == IDC_RUN_INFO)
        FitRunInfo(text);
}

// The word at its large size when it fits the field on one line ("RUN", "STOP", a short
// alarm name). An alarm's description at the run information's size, wrapped over the
// frame's width, with the run information beneath it; only a description that would
// still leave the frame gets smaller print, first down to the window's own size.
void CMonitorPanel::LayOutRunInfo(const QString &word)
{
    // The blanked phase of a blinking word keeps the layout; so does a word seen last time.
    if (word.isEmpty() || word == m_strLaidOut)
        return;
    m_strLaidOut = word;
    QFont font = CVqDialog::TemplateFont("Arial", RUN_STATE_POINTS);
    QRect state = m_rcState;
    QRect info = m_rcInfo;
    if (!Fits(font, word, state) || QFontMetrics(font).horizontalAdvance(word) > state.width()) {
        font = CVqDialog::TemplateFont("Arial", RUN_INFO_POINTS);
        // With an alarm the run information is one line: its short text and the code.
        const int infoLine = QFontMetrics(CVqDialog::TemplateFont("Arial", RUN_INFO_POINTS)).height();
        state = QRect(m_rcRoom.left(), m_rcRoom.top(), m_rcRoom.width(), 0);
        info = QRect(m_rcRoom.left(), 0, m_rcRoom.width(), infoLine);
        for (;;) {
            state.setHeight(WrappedHeight(font, word, state.width()));
            info.moveTop(state.bottom() + 1 + GAP);
            if (info.bottom() <= m_rcRoom.bottom() || font.pixelSize() <= SMALLEST_PX)
                break;
            font.setPixelSize(font.pixelSize() - 1);
        }
        info.setBottom(qMax(info.top(), m_rcRoom.bottom()));
    }
    QLabel *stateLabel = m_Fields[IDC_RUN_STATE].pLabel;
    stateLabel->setFont(font);
    stateLabel->setGeometry(state);
    m_Fields[IDC_RUN_INFO].pLabel->setGeometry(info);
    m_strInfoFitted.clear();
    FitRunInfo(m_Fields[IDC_RUN_INFO].pLabel->text());
}

// The run information shrinks until it fits its place: the template's first text runs to
// three lines, and a description above may have taken room.
void CMonitorPanel::FitRunInfo(const QString &text)
{
    if (text.isEmpty() || text == m_strInfoFitted)
        return;
    m_strInfoFitted = text;
    QLabel *label = m_Fields[IDC_RUN_INFO].pLabel;
    QFont font = CVqDialog::TemplateFont("Arial", RUN_INFO_POINTS);
    while (font.pixelSize() > SMALLEST_PX && !Fits(font, text, label->contentsRect()))
        font.setPixelSize(font.pixelSize() - 1);
    label->setFont(font);
}
