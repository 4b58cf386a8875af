#pragma once
// One dialog of the dialog panel as a whole value: its texts, image, reason and answering
// object travel together, so that callers on several threads never mix their dialogs.

#include "catalog/sdk/DialogPanelButtonAction.h"

#include <QImage>
#include <QString>
#include <memory>
#include <optional>

namespace ovane {

// A value left unset (a null image or text, an empty optional) takes what the panel holds
// from earlier shows; a value that is set becomes the held one.
struct DialogRequest {
    QImage image;
    QString heading;
    QString message;
    QString buttonTitle;
    // The second button, for this dialog only; unset: a single button (unless a title was
    // prepared with setCancelButtonTitle).
    QString cancelTitle;
    std::optional<int> reason;
    std::optional<bool> hideOnClick;
    // Never taken from earlier shows: a dialog without one hides itself on any click.
    std::shared_ptr<DialogPanelButtonAction> delegate;
};

} // namespace ovane
