// The key table some scrambled scripts need: derived from a file (an executable) that carries the
// table's inverse as a run of 256 distinct bytes.
#pragma once

#include <array>

enum class KeyTableStatus { Found, CannotOpen, NotFound };

// The parse error the interpreter raises for KeyTableStatus::NotFound.
constexpr const char* KEY_TABLE_NOT_FOUND_MESSAGE = "createKeyTable: can't find a key table.";

// Reads `path` up to the first run of 256 distinct bytes and fills `key_table` with its inverse
// (key_table[b] = position of b in the run); otherwise the identity. When the file cannot be opened
// it prints "createKeyTable: can't open EXE file %s" and returns CannotOpen.
KeyTableStatus createKeyTable(const char* path, std::array<unsigned char, 256>& key_table);
