// The Korean program: EUC-KR (code page 949) scripts and system texts.
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{.kind = EncodingKind::Korean,
                                   .name = "ko",
                                   .program_name = "tovrane-ko",
                                   .speech_language = "ko",
                                   .lead_byte = highBitLeadBytes(),
                                   .backquote_text = true,
                                   .text_keeps_blanks = true,
                                   .number_space = "\xA1\xA1",
                                   .number_minus = "\xA3\xAD",
                                   .number_zero = "\xA3\xB0",
                                   .string_draw = {false, true, false},
                                   // In EUC-KR.
                                   .system_texts = {
                                       .save_confirm = "`%s%s\xBF\xA1 \xB1\xE2\xB7\xCF\xC7\xD5\xB4\xCF\xB1\xEE?",
                                       .load_confirm = "`%s%s\xC0\xC7 \xB1\xE2\xB7\xCF\xC0\xBB \xBA\xD2\xB7\xAF\xBF\xC9\xB4\xCF\xB1\xEE?",
                                       .reset_confirm = "`\xB8\xAE\xBC\xC2\xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?",
                                       .end_confirm = "`\xC1\xBE\xB7\xE1\xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?",
                                       .yes = "\xBF\xB9",
                                       .no = "\xBE\xC6\xB4\xCF\xBF\xC0",
                                       .slot_saved = "%s%s\xA1\xA1%s\xBF\xF9%s\xC0\xCF%s\xBD\xC3%s\xBA\xD0",
                                       .slot_empty = "%s%s\xA1\xA1\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD"
                                                     "\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD",
                                       .overwrite_confirm = "`%s%s(%s/%s %s:%s)\xBF\xA1 \xB5\xA4\xBE\xEE\xBE\xB5\xB1\xEE\xBF\xE4?",
                                       .save_menu = "\xA3\xBC\xC0\xFA\xC0\xE5\xA3\xBE",               // <save>
                                       .load_menu = "\xA3\xBC\xBA\xD2\xB7\xAF\xBF\xC0\xB1\xE2\xA3\xBE",  // <load>
                                       .save_item = "\xB1\xE2\xB7\xCF",                               // record
                                   }};
    return encoding;
}
