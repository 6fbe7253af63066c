// ConfirmationAlert.cpp - the window's "are you sure" box: plain texts, "Cancel" and one destructive button.
#include "window/ConfirmationAlert.hpp"

#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/PlainText.hpp"

#include <QMessageBox>
#include <QPushButton>

namespace postlark {

namespace {

// Object names let `cancelButton` and `destructiveButton` find the buttons later through
// `findChild`, without keeping pointers.
const QString cancelName = QStringLiteral("cancel");
const QString destructiveName = QStringLiteral("destructive");

} // namespace

QMessageBox* ConfirmationAlert::make(QWidget* parent, const QString& title, const QString& message,
                                     const QString& destructiveTitle) {
    auto* box = new QMessageBox(parent);
    // The box deletes itself once closed, so callers must read `confirmed` before that happens.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    PlainText::setMessageBoxText(box, title, message);
    QPushButton* cancel = box->addButton(QMessageBox::tr("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(cancelName);
    cancel->setAccessibleName(cancel->text());
    QPushButton* destructive = box->addButton(destructiveTitle, QMessageBox::DestructiveRole);
    destructive->setObjectName(destructiveName);
    destructive->setAccessibleName(destructiveTitle);
    // Cancel is both the default and the escape button, so Return and Escape both decline. Only a
    // click on the destructive button confirms.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    DarkWindowAppearance::propagateTo(box);
    return box;
}

QPushButton* ConfirmationAlert::cancelButton(const QMessageBox* box) {
    return box->findChild<QPushButton*>(cancelName);
}

QPushButton* ConfirmationAlert::destructiveButton(const QMessageBox* box) {
    return box->findChild<QPushButton*>(destructiveName);
}

// Returns false when the destructive button cannot be found or when the box was closed any other
// way.
bool ConfirmationAlert::confirmed(const QMessageBox* box) {
    const QPushButton* destructive = destructiveButton(box);
    return destructive && box->clickedButton() == destructive;
}

} // namespace postlark
