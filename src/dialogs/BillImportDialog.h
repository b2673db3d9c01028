#pragma once

#include "BillImport.h"

#include <QDialog>

class Connection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// 导入账单: a payment app's bill (CSV) as expenses and incomes. The file's columns (a preset for the two common
// apps, or chosen by the user for any other CSV), the person and the methods for rows whose bill names none;
// a preview of every row as a record, with the rows that are neither income nor expense, duplicates and
// unreadable rows unticked and saying why; the rules that choose category and item, which the user edits in
// their own table or teaches by fixing a row's category or item. "导入" stores the ticked rows in one
// transaction with progress and cancel, and shows what was imported and skipped.
class BillImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit BillImportDialog(Connection& con, QWidget* parent = nullptr);
    ~BillImportDialog() override;

    // Reads a bill and shows its preview; an error is shown to the user and leaves the dialog empty.
    bool openFile(const QString& path);

    QLineEdit* FileEdit;
    QPushButton* ChooseFileButton;
    QLabel* FormatLabel;
    QComboBox* PersonCombo;
    QComboBox* ExpenseMethodCombo;
    QComboBox* IncomeMethodCombo;
    QComboBox* KindCombo;           // the kind of the rows of a bill without a 收/支 column
    QList<QComboBox*> ColumnCombos; // one per BillImport::Field
    QTableWidget* PreviewTable;
    QLabel* ProblemsLabel;
    QTableWidget* RulesTable;
    QPushButton* AddRuleButton;
    QPushButton* DeleteRuleButton;
    QLabel* CountsLabel;
    QPushButton* ImportButton;
    QPushButton* CancelButton;

    // Preview columns.
    enum Column { Include, Line, Date, Kind, Amount, Counterparty, Goods, Method, Category, Item, Reason, Columns };

    const QList<BillImport::Row>& rows() const { return m_rows; }
    BillImport::Options options() const;
    // The summary of the last import ("" before one).
    const QString& lastSummary() const { return m_summary; }

signals:
    // Records were stored: the windows that show them follow.
    void imported();

private:
    void chooseFile();
    void mappingChanged();
    void replan();
    void fillPreview();
    void fillPreviewRow(int row);
    void previewEdited(int row, int column);
    void fillRules();
    void ruleEdited(int row, int column);
    void addRule();
    void deleteRule();
    void updateCounts();
    void importClicked();

    Connection& m_con;
    BillImport::Table m_table;
    BillImport::Mapping m_mapping;
    QList<BillImport::Row> m_rows;
    QString m_summary;
    bool m_filling = false;
};
