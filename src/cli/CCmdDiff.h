#pragma once
#include "cli/CCliCommand.h"

// velquist-cli diff: the rows in which a parameter file differs from a drive or from a
// second file.
class CCmdDiff : public CCliCommand
{
public:
    explicit CCmdDiff(const CCliContext &ctx) : CCliCommand(ctx, QStringLiteral("diff")) {}
    static QString HelpText();
    static QStringList CsvColumns();

protected:
    void AddOptions() override;
    QString Help() const override { return HelpText(); }
    int Execute() override;

private:
    // A row that differs: code, name, both values, unit.
    QStringList DiffRow(int row, const QString &a, const QString &b) const;
    // The same as an item of the document; a side without the row is null.
    QJsonObject DiffItem(int row, const qint32 *a, const qint32 *b) const;
};
