#pragma once
#include <QGroupBox>

class CTrendPlot;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;

// The range of one value axis at a time: scaled to its values ("Auto", the default), or
// held between a low and a high value the user types. The plot's own zooming (the wheel
// over an axis, a box) shows here as a range given.
class CTrendAxisBox : public QGroupBox
{
    Q_OBJECT
public:
    CTrendAxisBox(CTrendPlot &plot, QWidget *parent = nullptr);

    // Shows the chosen axis's range as the plot has it; a range being typed is left alone.
    void ShowRange();
    // Chooses the axis the box shows.
    void ChooseAxis(int axis);
    int ChosenAxis() const;

    QComboBox *AxisChoice() const { return m_pAxis; }
    QCheckBox *AutoBox() const { return m_pAuto; }
    QDoubleSpinBox *LowBox() const { return m_pLow; }
    QDoubleSpinBox *HighBox() const { return m_pHigh; }
    QPushButton *AllAutoButton() const { return m_pAllAuto; }

    // Every value axis scaled to its values again.
    void SetAllAuto();

signals:
    // The user changed an axis's range here: the plot is to be drawn again.
    void rangeChanged();

private:
    void ApplyTyped();
    void UpdateEnabled();

    CTrendPlot &m_plot;
    QComboBox *m_pAxis = nullptr;
    QCheckBox *m_pAuto = nullptr;
    QDoubleSpinBox *m_pLow = nullptr;
    QDoubleSpinBox *m_pHigh = nullptr;
    QPushButton *m_pAllAuto = nullptr;
    bool m_bShowing = false;  // the boxes are being set, not typed in
};
