#include "ui/messages.h"

#include "core/style/number_text.h"

namespace bigsub {

ByteText confirmation_text(std::int32_t count) {
    return join_bytes({kConfirmBefore, number_to_text(count), kConfirmAfter});
}

void show_message(Platform& platform, std::string_view text, MessageIcon icon) {
    platform.message_box(as_text(text), kDefaultCaption, MessageButtons::ok, icon);
}

bool ask_yes_no(Platform& platform, std::string_view question, std::string_view caption) {
    return platform.message_box(as_text(question), as_text(caption), MessageButtons::yes_no,
                                MessageIcon::none) == MessageAnswer::yes;
}

}  // namespace bigsub
