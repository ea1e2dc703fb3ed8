/*
 * Turns a quoted, comma-separated text into a vector of keys and back. The parser moves one index
 * forward, taking an item and a separator in turn, and throws at the first character that fits
 * neither. The formatter doubles each quote, which the parser undoes.
 */
#include "wire/keylist.h"

namespace wire {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

[[noreturn]] void fail(std::size_t pos, const char* what) {
  throw DecodeError("Lista de chaves inválida na posição " + std::to_string(pos + 1) + ": " + what + ".");
}

}  // namespace

std::vector<std::string> parseKeyList(std::string_view text) {
  std::vector<std::string> keys;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && isBlank(text[i])) ++i;
  };
  skipBlanks();
  if (i == n) return keys;
  for (;;) {
    if (text[i] != '\'') fail(i, "esperava um item entre aspas simples");
    // Kept so that an unclosed quote is reported where it opens, not at the end of the text.
    const std::size_t open = i++;
    std::string key;
    for (;;) {
      if (i == n) fail(open, "aspas abertas e não fechadas");
      if (text[i] == '\'') {
        // Looked for before a closing quote: '''' holds one quote character.
        if (i + 1 < n && text[i + 1] == '\'') {
          key += '\'';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      // No database key holds a NUL, and engines cut or refuse text at one.
      if (text[i] == '\0') fail(i, "caractere nulo numa chave");
      key += text[i++];
    }
    keys.push_back(std::move(key));
    skipBlanks();
    if (i == n) return keys;
    if (text[i] != ',') fail(i, "esperava uma vírgula entre os itens");
    ++i;
    skipBlanks();
    // Also keeps text[i] within bounds when the loop starts again.
    if (i == n) fail(i, "item faltando depois da vírgula");
  }
}

std::string formatKeyList(const std::vector<std::string>& keys) {
  std::string out;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k) out += ',';
    out += '\'';
    for (char c : keys[k]) {
      if (c == '\'') out += '\'';
      out += c;
    }
    out += '\'';
  }
  return out;
}

}  // namespace wire
