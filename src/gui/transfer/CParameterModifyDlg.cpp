#include "gui/transfer/CParameterModifyDlg.h"
#include "core/line/CCommEngine.h"
#include "core/series/CDefinitionTables.h"
#include "core/series/CValueFormat.h"
#include "core/series/CWriteRule.h"
#include "core/base/ResourceIds.h"
#include "gui/look/TplCParameterModifyDlg.h"
#include "core/base/VqMessageBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// A text too long for its one-line field (a 32-bit limit as the default, a long name) is
// shown whole in a smaller font rather than cut off.
void ShrinkToFit(QLabel *label, const QString &text)
{
    QFont f = label->font();
    const QRect room = label->contentsRect();
    auto width = [&] { return QFontMetrics(f).boundingRect(room, int(label->alignment()), text).width(); };
    while (f.pixelSize() > 8 && width() > room.width())
        f.setPixelSize(f.pixelSize() - 1);
    label->setFont(f);
}
}  // namespace

CParameterModifyDlg::CParameterModifyDlg(CDefinitionTables &defs, CCommEngine &engine, QWidget *parent)
    : CVqDialog(TPL_PARAM_MODIFY, parent), m_defs(defs), m_engine(engine)
{
    // The font face is the one the dialog was drawn with; the system substitutes it.
    m_font20 = TemplateFont("Tohama", 20);
    m_font15 = TemplateFont("Tohama", 15);
    m_font12 = TemplateFont("Tohama", 12);
    for (int id : {IDC_MOD_LBL_VALUE, IDC_MOD_LBL_DEFAULT, IDC_MOD_DEFAULT})
        Ctl(id)->setFont(m_font15);
    for (int id : {IDC_MOD_CODE, IDC_MOD_ATTR})
        Ctl(id)->setFont(m_font20);
    m_editValue = Ctl<QLineEdit>(IDC_MOD_VALUE);
    m_editValue->setFont(m_font12);

    const int r = engine.m_nCurParam;
    if (r >= 0 && r < PARAM_ROWS) {
        m_nRow = r;
        const QString *text = defs.m_ParamText[r];
        SetCtlText(IDC_MOD_CODE, text[PT_CODE]);
        SetCtlText(IDC_MOD_NAME, text[PT_NAME]);
        SetCtlText(IDC_MOD_DEFAULT, text[PT_DEFAULT]);
        ShrinkToFit(Ctl<QLabel>(IDC_MOD_NAME), text[PT_NAME]);
        ShrinkToFit(Ctl<QLabel>(IDC_MOD_DEFAULT), text[PT_DEFAULT]);
        SetCtlText(IDC_MOD_ATTR, text[PT_ATTR] == TextNull() ? QString() : text[PT_ATTR]);
        // The range text keeps its line breaks, whether the workbook wrote LF or CR LF.
        m_strRange = text[PT_RANGE];
        m_strRange.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        SetCtlText(IDC_MOD_RANGE, m_strRange);

        // Decided once: a drive that starts or stops meanwhile does not change it.
        const QString &attr = text[PT_ATTR];
        m_bReadOnly = attr == MarkNever() || (attr == MarkNoRun() && engine.m_bServoRunning == 1);
        m_nDecimals = defs.m_ParamNum[r][PN_DECIMALS];
        m_nMin = defs.m_ParamNum[r][PN_MIN];
        m_nMax = defs.m_ParamNum[r][PN_MAX];
        m_strWidth = text[PT_WIDTH];
    } else {
        m_bReadOnly = true;
    }
    m_editValue->setReadOnly(m_bReadOnly);
    if (m_bReadOnly) {
        // A field that takes no typing looks so, as on Windows: grey, the face colour of
        // the buttons, instead of the white of an editable field.
        QPalette pal = m_editValue->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        m_editValue->setPalette(pal);
    }

    connect(m_editValue, &QLineEdit::textChanged, this, &CParameterModifyDlg::OnValueChanged);
    connect(Ctl<QPushButton>(IDOK), &QPushButton::clicked, this, &CParameterModifyDlg::OnOK);
    connect(Ctl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CParameterModifyDlg::reject);

    // It keeps ticking under a "Data is invalid!" box shown from its own tick.
    connect(&m_timer, &CTickTimer::Tick, this, &CParameterModifyDlg::OnTimerTick);
    m_timer.Start(TICK_MS);
}

void CParameterModifyDlg::OnTimerTick()
{
    if (m_nRow < 0)
        return;
    const qint32 current = m_defs.m_ParamValue[m_nRow];
    if (m_bShown && m_nShown == current)
        return;
    // Marked as shown before the text is set: an invalid value opens a box, inside which
    // further ticks run.
    m_bShown = true;
    m_nShown = current;
    const QString text = CValueFormat::FormatEditValue(m_nShown, m_strWidth, m_nDecimals, m_nMin, m_nMax);
    if (m_editValue->text() == text)
        OnValueChanged();  // setting the same text signals no change, yet it is checked
    else
        m_editValue->setText(text);
    if (!m_bReadOnly) {
        m_editValue->setFocus();
        m_editValue->selectAll();
        m_bSelArmed = true;
    }
}

void CParameterModifyDlg::OnValueChanged()
{
    const SCALED_VALUE v = CValueFormat::ParseScaledValue(m_editValue->text(), m_nDecimals);
    if (v.bValid) {
        SetCtlText(IDC_MOD_HEX, QStringLiteral("0x") + QString::number(quint32(quint64(v.nTyped)), 16));
        if (v.nValue <= m_nMax) {
            m_nValue = v.nValue;
            m_bValueValid = true;
            return;
        }
    }
    if (m_bSelArmed) {
        m_bSelArmed = false;
        m_editValue->deselect();
    }
    VqMessageBox(this, QStringLiteral("Data is invalid!"), QStringLiteral("Warning"), MB_ICONWARNING);
}

void CParameterModifyDlg::OnOK()
{
    // Without a valid value since the dialog opened there is nothing to write.
    if (!m_bReadOnly && m_bValueValid && m_nRow >= 0) {
        // Checked as every write is: the row's range and width, and its mark against the
        // run state now. A refused value stays in the field to be corrected (or Cancel).
        const WRITE_VERDICT verdict = CWriteRule(m_defs).CheckTyped(m_nRow, m_nValue, m_engine.m_bServoRunning == 1);
        if (!verdict.Allowed()) {
            VqMessageBox(this, verdict.strReason + QLatin1Char('.'), QStringLiteral("Warning"), MB_ICONWARNING);
            return;
        }
        // The read asked for when the dialog opened may still be unanswered; its reply
        // carries the value from before this edit and must not overwrite it.
        m_engine.ForgetReadsInto(&m_defs.m_ParamValue[m_nRow]);
        m_defs.m_ParamValue[m_nRow] = m_nValue;
        m_engine.m_nCurParam = m_nRow;
        m_engine.m_nWriteAddr = m_defs.m_ParamAddr[m_nRow];
        m_engine.m_nWriteValue = m_nValue;
        m_engine.m_bWritePending = 1;
    }
    accept();
}

void CParameterModifyDlg::done(int result)
{
    m_timer.Stop();
    CVqDialog::done(result);
}
