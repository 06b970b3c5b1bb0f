#pragma once

#include <cstdint>

// The messages between the program and its colouring helper (tobrel-colour), over the helper's standard input and
// output. Plain C++, shared by both sides; both run on one machine, so numbers travel in its own byte order.
//
// Once Prism is loaded, the helper writes readyMessage. The program then sends a ColouringRequest, the language name
// (UTF-8, languageBytes) and the text (UTF-16 units, textUnits). The helper answers with a ColouringAnswer and, when
// its status is `ok`, spanCount ColouredSpans: the text's coloured runs in order, none overlapping, as positions in
// the whole text (UTF-16 units); runs of the plain colour are left out. One request at a time: the helper answers
// each before it reads the next.
namespace ColouringProtocol {

// The longest language name and text a request may carry. A text of more than 262,144 bytes of UTF-8 is never
// coloured, and UTF-8 never takes fewer bytes than UTF-16 takes units.
constexpr uint32_t maxLanguageBytes = 64;
constexpr uint32_t maxTextUnits = 262144;

// What the helper writes once Prism is loaded, before it reads a request.
constexpr uint32_t readyMessage = 0x6c6f6372; // "rcol"

struct ColouringRequest {
    uint32_t languageBytes = 0;
    uint32_t textUnits = 0;
};

enum Status : uint32_t {
    ok = 0,
    // No grammar for the language: the text stays plain.
    noGrammar = 1,
    // The grammar or its run failed inside the script engine: the text stays plain.
    failed = 2,
};

struct ColouringAnswer {
    uint32_t status = failed;
    uint32_t spanCount = 0;
};

// `kind` is a TokenKind value other than Plain.
struct ColouredSpan {
    uint32_t position = 0;
    uint32_t length = 0;
    uint32_t kind = 0;
};

} // namespace ColouringProtocol

// The token kinds the theme colours; Plain is never sent or stored.
enum class TokenKind { Plain = 0, Comment, Red, Orange, Yellow, Green, Blue, Purple };
