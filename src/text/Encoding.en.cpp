// The one-byte program: English scripts and system texts (two-byte characters still pass through).
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{.kind = EncodingKind::OneByte,
                                   .name = "en",
                                   .program_name = "tovrane-en",
                                   .speech_language = "en",
                                   .lead_byte = shiftJisLeadBytes(),
                                   .backquote_text = true,
                                   .string_draw = {true, true, true},
                                   .system_texts = {
                                       .save_confirm = "`%s%s will be saved. Are you sure?",
                                       .load_confirm = "`%s%s will be loaded. Are you sure?",
                                       .reset_confirm = "`The game will be reset. Are you sure?",
                                       .end_confirm = "`Are you sure you want to exit?",
                                       .yes = "Yes",
                                       .no = "No",
                                       .slot_saved = "`%s%s    Date %s/%s    Time %s:%s",
                                       .slot_empty = "`%s%s    ------------------------",
                                       .overwrite_confirm = "`Overwrite %s%s of %s/%s %s:%s?",
                                       .save_menu = "<Save>",
                                       .load_menu = "<Load>",
                                       .save_item = "Slot",
                                   }};
    return encoding;
}
