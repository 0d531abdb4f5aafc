#include "core/ui/FileDialogs.h"

#include "core/saveload/FileReplace.h"
#include "core/ui/MessageBoxes.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <sys/stat.h>

namespace vesk {

namespace {

// A pattern that means every file: Windows' "*.*" also matched names
// without a dot, which Qt's "*.*" does not.
bool MatchesEverything(const QString& pattern) {
    return pattern == QLatin1String("*.*") || pattern == QLatin1String("*");
}

// The suffix a "*.ext" pattern stands for; none for a wildcard one.
QString PatternSuffix(const QString& pattern) {
    if (!pattern.startsWith(QLatin1String("*.")) || MatchesEverything(pattern)) return {};
    const QString suffix = pattern.mid(2);
    for (QChar c : suffix)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) return {};
    return suffix;
}

// The entry in Qt's form. The dialog hides the bracketed pattern list that
// Qt reads the patterns from, so the description shows once, as written.
QString QtNameFilter(const FileFilterEntry& entry) {
    return entry.text + QLatin1String(" (") + entry.patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

// The dialog names its selected entry by the text it shows.
int SelectedIndex(const QFileDialog& dialog, const std::vector<FileFilterEntry>& entries,
                  const QStringList& qtFilters) {
    const QString selected = dialog.selectedNameFilter();
    for (int i = 0; i < qtFilters.size(); ++i)
        if (qtFilters[i] == selected || entries[std::size_t(i)].text == selected) return i + 1;
    return 0;
}

// Qt's dialog asks whether to replace whatever is at the chosen name, a pipe
// or a device too, before the save could refuse it; this one refuses such a
// name first and stays open.
class FileDialog final : public QFileDialog {
public:
    FileDialog(QWidget* parent, const QString& title, const QString& folder,
               const std::vector<FileFilterEntry>& entries, const QStringList& qtFilters)
        : QFileDialog(parent, title, folder), entries_(entries), qtFilters_(qtFilters) {}

    // The name the dialog answers: with the selected entry's suffix where a
    // save adds it.
    QString ChosenName() const {
        if (selectedFiles().isEmpty()) return {};
        QString name = selectedFiles().front();
        const int index = SelectedIndex(*this, entries_, qtFilters_);
        if (acceptMode() == AcceptSave && index >= 1)
            name = WithFilterSuffix(name, entries_[std::size_t(index - 1)]);
        return name;
    }

    void accept() override {
        if (acceptMode() == AcceptSave && RefusedAsNotPlain(this, ChosenName(), true)) return;
        QFileDialog::accept();
    }

private:
    const std::vector<FileFilterEntry>& entries_;
    const QStringList& qtFilters_;
};

} // namespace

bool RefusedAsNotPlain(QWidget* dialog, const QString& name, bool folderOpens) {
    if (name.isEmpty()) return false;
    const SaveOutcome found = CheckSaveable(QFile::encodeName(name).toStdString());
    if (found.notPlain == 0 || (folderOpens && found.notPlain == S_IFDIR)) return false;
    RunMessageBox(dialog, dialog ? dialog->windowTitle() : QString(),
                  QString::fromStdString(DescribeSaveFailure(found)), MsgButtons::OK,
                  MsgIcon::Exclamation);
    return true;
}

std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    std::vector<FileFilterEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i + 1].trimmed().isEmpty()) continue;
        FileFilterEntry entry;
        entry.text = parts[i].trimmed();
        bool everything = false;
        for (QString pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            if (MatchesEverything(pattern)) {
                everything = true;
                pattern = QStringLiteral("*");
            }
            if (!entry.patterns.contains(pattern)) entry.patterns << pattern;
            if (entry.suffix.isEmpty()) entry.suffix = PatternSuffix(pattern);
        }
        if (everything) entry.suffix.clear();
        if (entry.text.isEmpty()) entry.text = entry.patterns.join(QLatin1Char(' '));
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString WithFilterSuffix(const QString& name, const FileFilterEntry& entry) {
    if (name.isEmpty() || entry.suffix.isEmpty()) return name;
    const QString last = QFileInfo(name).fileName();
    if (last.isEmpty() || last.contains(QLatin1Char('.'))) return name;
    return name + QLatin1Char('.') + entry.suffix;
}

FileDialogAnswer RunFileDialog(const FileDialogRequest& request) {
    const std::vector<FileFilterEntry> entries = ParseFileFilter(request.filter);
    QStringList qtFilters;
    for (const FileFilterEntry& e : entries)
        qtFilters << QtNameFilter(e);

    FileDialog dialog(request.parent, QString::fromStdString(request.title),
                      QString::fromStdString(request.initialDir), entries, qtFilters);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    // Qt's own dialog on every desktop: the same filters, suffixes and keys
    // whatever the desktop's theme offers.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const bool save = request.mode == FileDialogMode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!qtFilters.isEmpty()) dialog.setNameFilters(qtFilters);
    int index = request.filterIndex;
    if (index < 1 || index > int(qtFilters.size())) index = 1;
    // The dialog's own suffix follows the selected entry, so that its
    // question about replacing a file is asked of the name that is written.
    const auto followFilter = [&dialog, &entries, &qtFilters] {
        const int i = SelectedIndex(dialog, entries, qtFilters);
        dialog.setDefaultSuffix(i >= 1 ? entries[std::size_t(i - 1)].suffix : QString());
    };
    if (!qtFilters.isEmpty()) {
        dialog.selectNameFilter(qtFilters[index - 1]);
        if (save) {
            followFilter();
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
        }
    }
    if (save && !request.defaultName.empty())
        dialog.selectFile(QString::fromStdString(request.defaultName));

    FileDialogAnswer answer;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return answer;
    answer.filterIndex = SelectedIndex(dialog, entries, qtFilters);
    answer.fileName = dialog.ChosenName().toStdString();
    return answer;
}

} // namespace vesk
