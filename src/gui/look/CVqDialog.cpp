/*
 * Builds a fixed-size dialog from a static template. Each control record becomes a Qt widget,
 * placed by turning dialog units into pixels with base units measured from the template's font,
 * and kept by index and, unless IDC_STATIC, by id. Static helpers give windows built with layouts
 * the same font, icon, background and label heights. Push buttons are watched so Enter presses the
 * focused one, and paintEvent fills the background colour before the base class paints.
 */
#include "gui/look/CVqDialog.h"
#include "gui/look/CVqControlStyle.h"
#include "gui/look/CVqFonts.h"
#include "gui/look/CVqKeys.h"
#include "core/base/ResourceIds.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

const QColor CVqDialog::BackColor(180, 210, 250);

QFont CVqDialog::TemplateFont(const char *family, int pointSize, bool bold)
{
    // The fonts are installed before the QFont is made, so the template's family can resolve to an
    // installed face or its substitute.
    CVqFonts::Install();
    QFont f(QString::fromUtf8(family));
    // Points become pixels at 96 per inch, rounded to nearest (36 is half of 72): 8 pt gives (768
    // + 36) / 72 = 11 px, 9 pt gives 12 px.
    f.setPixelSize((pointSize * 96 + 36) / 72);
    f.setBold(bold);
    return f;
}

QSize CVqDialog::BaseUnits(const QFont &font)
{
    const QFontMetrics fm(font);
    const int cx = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // cx / 26 is twice the average letter width, and (+1) / 2 halves it rounding up: cx 338 gives
    // 13, then 7.
    return QSize((cx / 26 + 1) / 2, fm.height());
}

QRect CVqDialog::ToPixels(int x, int y, int w, int h, QSize base)
{
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height, both rounded to nearest: with base 6 x 13, x 100 gives 150 px and y 20 gives
    // (260 + 4) / 8 = 33 px.
    auto mx = [&](int v) { return (v * base.width() + 2) / 4; };
    auto my = [&](int v) { return (v * base.height() + 4) / 8; };
    return QRect(mx(x), my(y), mx(w), my(h));
}

void CVqDialog::ApplyToolLook(QWidget *window, const QString &title)
{
    window->setWindowTitle(title);
    window->setWindowIcon(ProgramIcon());
    window->setFont(TemplateFont("Tahoma", 9));
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, BackColor);
    window->setPalette(pal);
    // Without auto-fill a plain widget does not paint the palette's Window colour, and the
    // background would stay the parent's.
    window->setAutoFillBackground(true);
}

int CVqDialog::InkHeight(const QFont &font)
{
    const QFontMetrics fm(font);
    // The sample mixes capitals, descenders, brackets and digits so the tight ink box covers the
    // tallest and deepest glyphs; the font's own height is kept when it is larger.
    const QRect ink = fm.tightBoundingRect(QStringLiteral("TQgjpqy()[]|,;:0123456789"));
    return qMax(fm.height(), ink.height() + 1);
}

void CVqDialog::GiveLabelsRoom(QWidget *window)
{
    // Only raises a label's minimum height, never lowers one set already.
    for (QLabel *label : window->findChildren<QLabel *>())
        label->setMinimumHeight(qMax(label->minimumHeight(), InkHeight(label->font())));
}

QIcon CVqDialog::ProgramIcon()
{
    // Drawn once, on the first call, and the same icon is returned after that.
    static QIcon icon = [] {
        QPixmap pm(32, 32);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(30, 90, 170));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 30, 30);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(9, 9, 16, 24);
        p.drawLine(16, 24, 23, 9);
        p.end();
        return QIcon(pm);
    }();
    return icon;
}

CVqDialog::CVqDialog(const DlgTemplate &tpl, QWidget *parent)
    : QDialog(parent), m_tpl(tpl)
{
    setWindowIcon(ProgramIcon());
    // Only title, system menu and close hints are asked for, so no minimise, maximise or help
    // button is requested.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (tpl.caption)
        setWindowTitle(QString::fromUtf8(tpl.caption));
    const QFont font = TemplateFont(tpl.fontFamily, tpl.pointSize);
    setFont(font);
    // Every control's geometry and the dialog's own size below use these one set of base units.
    m_base = BaseUnits(font);

    for (int i = 0; i < tpl.count; ++i) {
        const DlgControl &c = tpl.controls[i];
        // A control with no text gets an empty string.
        const QString text = c.text ? QString::fromUtf8(c.text) : QString();
        QWidget *w = nullptr;
        switch (c.kind) {
        case CtlKind::Static: {
            auto *l = new QLabel(text, this);
            Qt::Alignment a = Qt::AlignTop;
            // Centre wins over right; text is always top-aligned, as in a Windows static control.
            if (c.style & ST_CENTER) a |= Qt::AlignHCenter;
            else if (c.style & ST_RIGHT) a |= Qt::AlignRight;
            else a |= Qt::AlignLeft;
            l->setAlignment(a);
            l->setWordWrap(!(c.style & ST_NOWRAP));
            // A border gives a plain frame; either edge style gives a sunken one.
            if (c.style & (ST_BORDER | ST_STATICEDGE | ST_CLIENTEDGE))
                l->setFrameStyle(QFrame::Panel | ((c.style & ST_BORDER) ? QFrame::Plain : QFrame::Sunken));
            w = l;
            break;
        }
        case CtlKind::Button:
        case CtlKind::DefButton: {
            // Not auto-default: the default button stays the template's whatever has the
            // focus; Enter on a focused button is handled by eventFilter.
            auto *b = new QPushButton(text, this);
            b->setAutoDefault(false);
            b->setDefault(c.kind == CtlKind::DefButton);
            // The dialog's eventFilter sees this button's keys and presses it on Enter.
            b->installEventFilter(this);
            w = b;
            break;
        }
        case CtlKind::Edit:
            if (c.style & ST_MULTILINE) {
                auto *e = new QPlainTextEdit(text, this);
                e->setReadOnly(c.style & ST_READONLY);
                e->setVerticalScrollBarPolicy((c.style & ST_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
                w = e;
            } else {
                auto *e = new QLineEdit(text, this);
                e->setReadOnly(c.style & ST_READONLY);
                if (c.style & ST_CENTER) e->setAlignment(Qt::AlignCenter);
                w = e;
            }
            break;
        case CtlKind::GroupBox:
            w = new QGroupBox(text, this);
            break;
        case CtlKind::ListBox:
            w = new QListWidget(this);
            break;
        case CtlKind::ProgressBar: {
            auto *p = new QProgressBar(this);
            p->setTextVisible(false);
            w = p;
            break;
        }
        case CtlKind::TreeView: {
            auto *t = new QTreeWidget(this);
            t->setHeaderHidden(true);
            w = t;
            break;
        }
        case CtlKind::ListView: {
            // A list view is a tree with no root decoration and whole-row focus, so it reads as a
            // flat list of rows with a header.
            auto *t = new QTreeWidget(this);
            t->setRootIsDecorated(false);
            t->setAllColumnsShowFocus(true);
            w = t;
            break;
        }
        case CtlKind::RadioButton:
            w = new QRadioButton(text, this);
            break;
        case CtlKind::ComboBox: {
            auto *cb = new QComboBox(this);
            cb->setStyle(CVqControlStyle::Instance());
            w = cb;
            break;
        }
        case CtlKind::Placeholder:
            // An empty widget that only holds its rectangle in the dialog.
            w = new QWidget(this);
            break;
        }
        w->setGeometry(ToPixels(c.x, c.y, c.w, c.h, m_base));
        // Every control goes in here in template order, IDC_STATIC ones too, so TemplateWidget(i)
        // is the widget of tpl.controls[i].
        m_byIndex.append(w);
        if (c.style & ST_HIDDEN)
            w->hide();
        // IDC_STATIC controls are reached only by index; a repeated id replaces the earlier widget
        // in the hash but both keep the same object name.
        if (c.id != IDC_STATIC) {
            w->setObjectName(QStringLiteral("id_%1").arg(c.id));
            m_controls.insert(c.id, w);
        }
    }
    // Group boxes sit behind the controls they frame.
    for (QGroupBox *g : findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
        g->lower();
    // The template's size in dialog units fixes the dialog's size, so it cannot be resized.
    setFixedSize(ToPixels(0, 0, tpl.w, tpl.h, m_base).size());
}

QString CVqDialog::CtlText(int id) const
{
    // An unknown id gives null, every cast below fails and the result is an empty string; list,
    // tree and progress controls also give an empty string.
    QWidget *w = Ctl(id);
    if (auto *l = qobject_cast<QLabel *>(w)) return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *e = qobject_cast<QPlainTextEdit *>(w)) return e->toPlainText();
    if (auto *g = qobject_cast<QGroupBox *>(w)) return g->title();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
    return QString();
}

void CVqDialog::SetCtlText(int id, const QString &text)
{
    QWidget *w = Ctl(id);
    if (auto *l = qobject_cast<QLabel *>(w)) l->setText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(w)) CVqKeys::SetText(b, text);
    else if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(text);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(w)) e->setPlainText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(w)) g->setTitle(text);
}

bool CVqDialog::IsEnterKey(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *k = static_cast<const QKeyEvent *>(event);
    // The keypad modifier is dropped so keypad Enter counts as plain Enter, while Shift, Ctrl or
    // Alt with it do not.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter);
}

bool CVqDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (IsEnterKey(event)) {
        auto *button = qobject_cast<QPushButton *>(watched);
        // Only buttons of this dialog are handled, and the key is consumed even when the button is
        // disabled, so Enter on a disabled button does not fall through to the default button.
        if (button && button->window() == this) {
            if (button->isEnabled())
                button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CVqDialog::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    // Filled first so children without their own background show the light blue behind them.
    p.fillRect(rect(), BackColor);
    QDialog::paintEvent(event);
}
