#include "pages/system_restore_model.h"

#include "pages/bios_model.h"
#include "platform/text.h"

namespace quarvel::pages {

RestoreRowTexts restore_row_texts(const RestorePoint& point) {
    return {point.description, "Created: " + diagnostics::format_restore_time(point.created_iso)};
}

bool can_restore(const RestorePoint& point) { return point.sequence.has_value(); }

std::string typed_description(std::string_view entry) { return platform::trim(entry); }

Confirmation restore_confirmation(const RestorePoint& point) {
    return {"Restore your PC",
            "This will restore Windows to \"" + point.description +
                "\" and restart your PC immediately. Save any open work first \xE2\x80\x94 this can't be undone."};
}

Confirmation delete_confirmation(const RestorePoint& point) {
    return {"Delete restore point", "Delete \"" + point.description + "\"? This can't be undone."};
}

Confirmation delete_all_confirmation() {
    return {"Delete all restore points",
            "This deletes every restore point on C:, including ones not created by Quarvel. This can't be undone."};
}

StatusLine restore_action_status(const platform::Result& result) { return result_status(result); }

}  // namespace quarvel::pages
