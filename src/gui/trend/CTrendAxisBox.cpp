/*
 * Builds a group box that views and sets the range of one trend value axis at a time. A combo
 * picks the axis, Auto hands its range to the plot's autoscaling, and the Low and High spin boxes
 * set a fixed range. ShowRange copies the plot's state into the controls with m_bShowing raised.
 * The toggle and spin-box handlers check that flag, so updates made by code are not written back
 * to the plot. Every change the user makes emits rangeChanged.
 */
#include "gui/trend/CTrendAxisBox.h"
#include "core/record/CTrendChannels.h"
#include "gui/look/CVqKeys.h"
#include "gui/trend/CTrendPlot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

constexpr double LIMIT = 1e10;  // beyond any register's scaled value

// The decimals of an axis: those of its channels.
int AxisDecimals(int axis)
{
    // Channels on other axes are ignored, and an axis with no channel gets 0. Channels with 1 and
    // 3 decimals on the same axis give 3.
    int decimals = 0;
    for (int ch = 0; ch < TREND_CHANNELS; ++ch) {
        if (CTrendPlot::AxisOf(ch) == axis)
            decimals = qMax(decimals, CTrendChannels::Decimals(ch));
    }
    return decimals;
}

}  // namespace

CTrendAxisBox::CTrendAxisBox(CTrendPlot &plot, QWidget *parent) : QGroupBox(QStringLiteral("Value axis"), parent), m_plot(plot)
{
    m_pAxis = new QComboBox(this);
    // The axis number is stored as item data, and ChosenAxis reads that data rather than the row.
    for (int a = 0; a < TREND_AXES; ++a)
        m_pAxis->addItem(CTrendPlot::AxisLabel(a), a);
    m_pAxis->setToolTip(QStringLiteral("The value axis whose range is shown"));
    m_pAuto = new QCheckBox(QStringLiteral("Auto"), this);
    m_pAuto->setChecked(true);
    m_pAuto->setToolTip(QStringLiteral("Scale the axis to the values shown (never to less than a span of its unit's floor)"));
    auto spin = [this] {
        auto *box = new QDoubleSpinBox(this);
        box->setRange(-LIMIT, LIMIT);
        // With keyboard tracking off, valueChanged fires only on Enter or loss of focus, so a
        // half-typed number is not applied.
        box->setKeyboardTracking(false);
        box->setAccelerated(true);
        return box;
    };
    m_pLow = spin();
    m_pHigh = spin();
    m_pLow->setToolTip(QStringLiteral("The lowest value the axis shows"));
    m_pHigh->setToolTip(QStringLiteral("The highest value the axis shows"));
    m_pAllAuto = new QPushButton(QStringLiteral("All auto"), this);
    m_pAllAuto->setToolTip(QStringLiteral("Scale every value axis to its values again"));
    CVqKeys::Give(m_pAllAuto, CVqKeys::ZoomReset());

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_pAxis, 0, 0, 1, 2);
    grid->addWidget(m_pAuto, 1, 0);
    grid->addWidget(m_pAllAuto, 1, 1);
    auto *low = new QLabel(QStringLiteral("Low:"), this);
    low->setBuddy(m_pLow);
    auto *high = new QLabel(QStringLiteral("High:"), this);
    high->setBuddy(m_pHigh);
    grid->addWidget(low, 2, 0);
    grid->addWidget(m_pLow, 2, 1);
    grid->addWidget(high, 3, 0);
    grid->addWidget(m_pHigh, 3, 1);

    connect(m_pAxis, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ShowRange(); });
    connect(m_pAuto, &QCheckBox::toggled, this, [this](bool on) {
        // Ignored while ShowRange or ApplyTyped sets the box itself.
        if (m_bShowing)
            return;
        const int axis = ChosenAxis();
        // Checking Auto returns the axis to autoscaling. Unchecking it freezes the range now on
        // screen as the fixed range.
        if (on) {
            m_plot.SetAxisAuto(axis);
        } else {
            // The range in sight becomes the one given.
            const QCPRange r = m_plot.AxisRange(axis);
            m_plot.SetAxisRange(axis, r.lower, r.upper);
        }
        UpdateEnabled();
        emit rangeChanged();
    });
    for (QDoubleSpinBox *box : {m_pLow, m_pHigh})
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] { ApplyTyped(); });
    connect(m_pAllAuto, &QPushButton::clicked, this, &CTrendAxisBox::SetAllAuto);
    // Fills the controls for the axis chosen at start.
    ShowRange();
}

int CTrendAxisBox::ChosenAxis() const
{
    return m_pAxis->currentData().toInt();
}

void CTrendAxisBox::ChooseAxis(int axis)
{
    m_pAxis->setCurrentIndex(m_pAxis->findData(axis));
}

void CTrendAxisBox::SetAllAuto()
{
    for (int a = 0; a < TREND_AXES; ++a)
        m_plot.SetAxisAuto(a);
    ShowRange();
    emit rangeChanged();
}

void CTrendAxisBox::ShowRange()
{
    const int axis = ChosenAxis();
    // While the user is typing into an axis with a fixed range, the boxes are not overwritten. An
    // auto axis is refreshed even then.
    const bool typing = m_pLow->hasFocus() || m_pHigh->hasFocus();
    if (typing && !m_plot.IsAxisAuto(axis))
        return;
    m_bShowing = true;
    const QCPRange r = m_plot.AxisRange(axis);
    // One more decimal than the axis's channels use. The step is a tenth of the axis floor, so a
    // floor of 10 steps by 1.
    const int decimals = AxisDecimals(axis) + 1;
    for (QDoubleSpinBox *box : {m_pLow, m_pHigh}) {
        box->setDecimals(decimals);
        box->setSingleStep(CTrendPlot::AxisFloor(axis) / 10);
    }
    // Setting these under m_bShowing keeps the toggle and ApplyTyped handlers from acting on them.
    m_pAuto->setChecked(m_plot.IsAxisAuto(axis));
    m_pLow->setValue(r.lower);
    m_pHigh->setValue(r.upper);
    m_bShowing = false;
    UpdateEnabled();
}

void CTrendAxisBox::ApplyTyped()
{
    if (m_bShowing)
        return;
    const int axis = ChosenAxis();
    // Low 5 and High 5, or Low above High, leave the plot unchanged.
    if (m_pLow->value() >= m_pHigh->value())
        return;  // not a range (yet): the other end is being typed
    m_plot.SetAxisRange(axis, m_pLow->value(), m_pHigh->value());
    // Unchecking Auto under the flag keeps the toggle handler from setting the range again and
    // emitting rangeChanged a second time.
    m_bShowing = true;
    m_pAuto->setChecked(false);
    m_bShowing = false;
    UpdateEnabled();
    emit rangeChanged();
}

void CTrendAxisBox::UpdateEnabled()
{
    // The spin boxes can be edited only while Auto is off.
    const bool manual = !m_pAuto->isChecked();
    m_pLow->setEnabled(manual);
    m_pHigh->setEnabled(manual);
}
