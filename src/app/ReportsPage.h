#pragma once

#include <QWidget>
#include <memory>

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class Report;
class ReportPreview;

// The reports page: the tree of reports, the period to report on, and the preview window they open in.
class ReportsPage : public QWidget {
    Q_OBJECT
public:
    explicit ReportsPage(QWidget* parent);
    ~ReportsPage() override;

    QTreeWidget* TreeView1;
    QTabWidget* cxPageControl4;
    QWidget* cxTabSheet40;
    QWidget* cxTabSheet41;
    QGroupBox* GroupBox6;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QComboBox* ComboBox5; // from year
    QComboBox* ComboBox6; // from month
    QComboBox* ComboBox7; // to year
    QComboBox* ComboBox8; // to month
    QPushButton* BitBtn15;
    QPushButton* BitBtn16;
    std::unique_ptr<Report> frxReport1;        // the built-in layout until the first template is loaded
    ReportPreview* frxPreviewWindow = nullptr; // the report's preview window, made at its first showing

    void InitReportPage();
    void TreeView1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void BitBtn15Click();
    void BitBtn16Click();
};
