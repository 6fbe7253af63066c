// DesktopSavePanel.cpp - the save dialog through Qt.
#include "desktop/DesktopSavePanel.hpp"

#include <QDir>
#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <utility>

namespace postlark {

namespace {

// Builds one name filter as the label, a space, then each extension as "*.ext" joined by spaces in
// parentheses: label "HTML" with extensions {"html", "htm"} gives "HTML (*.html *.htm)"; a format
// with no extensions gives "HTML ()".
QString nameFilter(const SavePanel::Format& format) {
    QStringList patterns;
    for (const std::string& extension : format.extensions)
        patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    return QString::fromStdString(format.label) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace

void DesktopSavePanel::ask(Request request, Completion completion) {
    auto* dialog = new QFileDialog(window_);
    if (window_) {
        // A dialog is a window of its own and would take the application's look: it takes the
        // look of the window it opens over instead (the main window is always dark).
        dialog->setStyle(window_->style());
        dialog->setPalette(window_->palette());
        dialog->setFont(window_->font());
    }
    // The dialog deletes itself once it closes, so `ask` keeps no pointer to it after returning.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // With no window to attach to, the dialog blocks input to every window of the application
    // instead.
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    // A read-only dialog offers no way to create folders, so it is set exactly when the request
    // forbids creating them.
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    QStringList filters;
    for (const Format& format : request.formats)
        filters << nameFilter(format);
    dialog->setNameFilters(filters);
    // The suffix always comes from the first format, whichever filter is chosen: with "html"
    // first, a typed name "notes" becomes "notes.html".
    if (!request.formats.empty() && !request.formats.front().extensions.empty())
        dialog->setDefaultSuffix(QString::fromStdString(request.formats.front().extensions.front()));
    if (!request.startFolder.empty())
        dialog->setDirectory(QString::fromStdString(request.startFolder.string()));
    dialog->selectFile(QString::fromStdString(request.suggestedName));
    dialog->setAccessibleName(QStringLiteral("Save"));

    // The dialog is the connection's context, so the connection goes away with the dialog.
    QObject::connect(
        dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
            const QStringList chosen = dialog->selectedFiles();
            // A cancelled dialog, or one that returns no file, completes with no path.
            if (result != QDialog::Accepted || chosen.isEmpty()) {
                completion(std::nullopt);
                return;
            }
            // Only the first selected file is used, with the platform's separators.
            completion(std::filesystem::path(QDir::toNativeSeparators(chosen.front()).toStdString()));
        });
    // `open()` returns at once; the completion runs later, from the `finished` signal.
    dialog->open();
}

} // namespace postlark
