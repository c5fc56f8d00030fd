// The real dialogs behind the Dialogs seam.
#include "app/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Shared by open and save: the state is changed only when the user confirms a name, so a cancel
// leaves the last name and filter for the next showing.
bool runFileDialog(QWidget *parent, FileDialogState &state, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, state.title);
    dialog.setAcceptMode(mode);
    // The open dialog takes a name that does not exist; loading then reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Neither mode asks before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(state.filters);
    if (!state.selectedFilter.isEmpty())
        dialog.selectNameFilter(state.selectedFilter);
    // The default suffix is added to a name typed without one.
    dialog.setDefaultSuffix(state.defaultSuffix);
    if (state.suffixForFilter) {
        // The lambda holds the dialog and state by reference, which holds because exec below runs
        // the dialog to its end inside this function. It sets the suffix for the first filter
        // shown and then for each one chosen.
        const auto follow = [&dialog, &state](const QString &filter) {
            dialog.setDefaultSuffix(state.suffixForFilter(filter));
        };
        follow(dialog.selectedNameFilter());
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    }
    if (!state.fileName.isEmpty())
        dialog.selectFile(state.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Only the first selected file is kept.
    state.fileName = dialog.selectedFiles().constFirst();
    state.selectedFilter = dialog.selectedNameFilter();
    return true;
}

} // namespace

bool WidgetDialogs::openFile(QWidget *parent, FileDialogState &state)
{
    return runFileDialog(parent, state, QFileDialog::AcceptOpen);
}

bool WidgetDialogs::saveFile(QWidget *parent, FileDialogState &state)
{
    return runFileDialog(parent, state, QFileDialog::AcceptSave);
}

void WidgetDialogs::showError(QWidget *parent, const QString &message)
{
    // exec blocks until the box closes; the unique_ptr then deletes the box at the end of the
    // statement.
    createErrorBox(parent, message)->exec();
}

void WidgetDialogs::showInformation(QWidget *parent, const QString &message)
{
    createInformationBox(parent, message)->exec();
}

bool WidgetDialogs::askYesNo(QWidget *parent, const QString &question)
{
    // Any result other than Yes gives false.
    return createQuestionBox(parent, question)->exec() == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> createQuestionBox(QWidget *parent, const QString &question)
{
    // Not applicationTitle(): that follows the executable's file name, which
    // on this platform is in lower case.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, programName(), question,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    return box;
}

QString programName()
{
    return QStringLiteral("Zarno");
}

std::unique_ptr<QMessageBox> createErrorBox(QWidget *parent, const QString &message)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, applicationTitle(),
                                             withPeriod(message), QMessageBox::Ok, parent);
    // Escape closes the error box as OK does.
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> createInformationBox(QWidget *parent, const QString &message)
{
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Information, QStringLiteral("Information"), message, QMessageBox::Ok, parent);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

QString withPeriod(const QString &message)
{
    const QByteArray bytes = message.toUtf8();
    // The last UTF-8 byte decides: "5" and "café" (its last byte is above 0x7F) get a period,
    // "(x)" does not, since ')' sorts below '.'.
    if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > '.')
        return message + QLatin1Char('.');
    return message;
}

QString applicationTitle(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // The name is cut at its first period, so "my.app.exe" gives "my"; a name without one is kept
    // whole, and an empty result is returned as is.
    name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size()
                                                     : name.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return name;
    // Only the letters after the first are changed: "zarno" stays "zarno", "ZARNO" becomes
    // "Zarno".
    return name.left(1) + name.mid(1).toLower();
}

QString applicationTitle()
{
    return applicationTitle(QCoreApplication::applicationFilePath());
}
