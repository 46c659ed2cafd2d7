// The Shift_JIS program: Japanese scripts and system texts.
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{.kind = EncodingKind::ShiftJis,
                                   .name = "sjis",
                                   .program_name = "tovrane",
                                   .speech_language = "ja",
                                   .lead_byte = shiftJisLeadBytes(),
                                   .number_space = "\x81\x40",
                                   .number_minus = "\x81\x7C",
                                   .number_zero = "\x82\x4F",
                                   .string_draw = {true, false, true},
                                   // In Shift_JIS.
                                   .system_texts = {
                                       .save_confirm = "%s%s\x82\xC9\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB7\x81"
                                                       "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H",
                                       .load_confirm = "%s%s\x82\xF0\x83\x8D\x81[\x83h\x82\xB5\x82\xDC\x82\xB7\x81"
                                                       "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H",
                                       .reset_confirm = "\x83\x8A\x83Z\x83" "b\x83g\x82\xB5\x82\xDC\x82\xB7\x81"
                                                        "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H",
                                       .end_confirm = "\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81"
                                                      "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H",
                                       .yes = "\x82\xCD\x82\xA2",
                                       .no = "\x82\xA2\x82\xA2\x82\xA6",
                                       .slot_saved = "%s%s\x81@%s\x8C\x8E%s\x93\xFA%s\x8E\x9E%s\x95\xAA",
                                       .slot_empty = "%s%s\x81@\x81|\x81|\x81|\x81|\x81|\x81|\x81|\x81|\x81|\x81|\x81|\x81|",
                                       .overwrite_confirm = "%s%s\x81i%s\x81^%s\x81@%s\x81" "F%s\x81j\x82\xF0\x8F\xE3\x8F\x91\x82\xAB\x81H",
                                       .save_menu = "\x81\x83\x83\x5A\x81\x5B\x83\x75\x81\x84",  // <save>
                                       .load_menu = "\x81\x83\x83\x8D\x81\x5B\x83\x68\x81\x84",  // <load>
                                       .save_item = "\x82\xB5\x82\xA8\x82\xE8",                  // bookmark
                                   }};
    return encoding;
}
