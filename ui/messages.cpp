#include "ui/messages.h"

#include "core/number_text.h"

namespace bigsub {

ByteText confirmation_text(std::int32_t count) {
    return join_bytes({kConfirmBefore, number_to_text(count), kConfirmAfter});
}

int show_message(Platform& platform, std::string_view text, std::uint32_t style,
                 std::optional<std::string_view> caption) {
    if ((style & kMessageSystemModal) == 0) style |= kMessageTaskModal;
    switch (
        platform.message_box(as_text(text), as_text(caption.value_or(kDefaultCaption)), style)) {
        case MessageButton::cancel:
            return kAnswerCancel;
        case MessageButton::abort:
            return kAnswerAbort;
        case MessageButton::retry:
            return kAnswerRetry;
        case MessageButton::ignore:
            return kAnswerIgnore;
        case MessageButton::yes:
            return kAnswerYes;
        case MessageButton::no:
            return kAnswerNo;
        case MessageButton::ok:
        case MessageButton::none:
            break;
    }
    return kAnswerOk;
}

}  // namespace bigsub
