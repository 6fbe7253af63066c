// HeaderAddressValue.hpp - one address of the message header: a name, then the address, never split.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace postlark {

class WrappingLabel;

/// The value of one address row of the message header. With a display name: the name (plain,
/// selectable, wrapping like other mail text), then 12 px on the same line the address in angle
/// brackets, in the secondary colour; where both do not fit one line, the address starts a line of
/// its own below the name. Without a name the address alone, in the primary colour. An address is
/// one unit: it never wraps inside itself. One wider than the whole width is cut in the middle with
/// "…"; it then shows whole in its tooltip and is not selectable, since copying the cut text would
/// copy a wrong address. The accessible name is always the whole address. Height follows width.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class HeaderAddressValue final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 12;
    /// Between the name's last line and an address on a line of its own.
    static constexpr int lineGap = 2;

    /// `address` is shown as given: the caller adds the brackets.
    HeaderAddressValue(const std::optional<QString>& name, const QString& address, QWidget* parent = nullptr);

    WrappingLabel* nameLabel() const { return name_; }
    QLabel* addressLabel() const { return address_; }
    QString address() const { return addressText_; }
    /// Whether the address shares the name's line at the current width.
    bool addressBesideName() const;
    /// Whether the address is cut at the current width.
    bool isAddressElided() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int nameWidth() const;
    int addressWidth() const;
    int addressHeight() const;
    bool fitsOneLine(int width) const;
    void place();

    WrappingLabel* name_ = nullptr;
    QLabel* address_ = nullptr;
    QString addressText_;
};

} // namespace postlark
