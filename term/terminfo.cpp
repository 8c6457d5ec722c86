#include "term/terminfo.h"

#include <algorithm>
#include <cstdint>

#include "platform/keys.h"

// Last: term.h defines macros named like capabilities (lines, columns, ...).
#include <term.h>

namespace kx9 {

namespace {

// tigetstr's answer for a string capability the entry lacks or that is no string.
bool present(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0';
}

// From just after a %t or %e over nested conditionals to the %; that belongs
// to it, left to be read so that it closes the conditional, or (stopAtElse)
// past its %e. False when neither comes.
bool skipBranch(std::string_view cap, std::size_t& i, bool stopAtElse) {
  for (int nested = 0; i + 1 < cap.size(); ++i) {
    if (cap[i] != '%') continue;
    const char op = cap[++i];
    if (op == '?') {
      ++nested;
    } else if (op == ';' && nested > 0) {
      --nested;
    } else if (op == ';') {
      --i;
      return true;
    } else if (op == 'e' && nested == 0 && stopAtElse) {
      ++i;
      return true;
    } else if (op == '\'') {
      i += 2;  // %'c': the character may be a %
    }
  }
  return false;
}

bool binary(char op, std::int64_t a, std::int64_t b, std::int64_t& r) {
  switch (op) {
    case '+': return !__builtin_add_overflow(a, b, &r);
    case '-': return !__builtin_sub_overflow(a, b, &r);
    case '*': return !__builtin_mul_overflow(a, b, &r);
    case '/':
    case 'm':
      if (b == 0 || (a == INT64_MIN && b == -1)) return false;
      r = op == '/' ? a / b : a % b;
      return true;
    case '&': r = a & b; return true;
    case '|': r = a | b; return true;
    case '^': r = a ^ b; return true;
    case '=': r = a == b; return true;
    case '<': r = a < b; return true;
    case '>': r = a > b; return true;
    case 'A': r = a && b; return true;
    case 'O': r = a || b; return true;
    default: return false;
  }
}

ColorDepth depthOf(const TermInfo& entry) {
  if (entry.colors >= (1 << 24)) return ColorDepth::TrueColor;
  if (entry.colors >= 256) return ColorDepth::Palette256;
  // Eight colours whose bright half SGR 90-97 reaches still show sixteen.
  if (entry.colors >= 16 || (entry.colors >= 8 && entry.brightSgr)) return ColorDepth::Ansi16;
  return ColorDepth::Ansi8;
}

}  // namespace

std::optional<TermInfo> readTermInfo(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  int err = 0;
  // Size and modes are not wanted: no file descriptor, and nothing printed.
  if (setupterm(term, -1, &err) != 0) return std::nullopt;  // ERR
  TermInfo info;
  info.colors = std::max(tigetnum(const_cast<char*>("colors")), -1);
  info.bce = tigetflag(const_cast<char*>("bce")) > 0;
  // Expanded here, not by tiparm: an entry is the user's own file, and
  // libtinfo's interpreter can be made to crash by one.
  const char* setaf = tigetstr(const_cast<char*>("setaf"));
  info.brightSgr = present(setaf) && expandParameterised(setaf, 12) == "\x1b[94m";
  for (const key::Extended& k : key::kExtended) {
    const char* s = tigetstr(const_cast<char*>(std::string(k.cap).c_str()));
    // Single bytes (Backspace as ^H, Del as DEL) are plain keys to the decoder.
    if (present(s) && s[0] == '\x1b' && s[1] != '\0') info.keys.push_back({s, k.scan});
  }
  del_curterm(set_curterm(nullptr));
  return info;
}

std::optional<std::string> expandParameterised(std::string_view cap, int p1) {
  constexpr std::size_t kMaxStack = 16;
  constexpr std::size_t kMaxOutput = 64;
  std::int64_t params[9] = {p1};
  std::vector<std::int64_t> stack;
  std::string out;
  int open = 0;  // conditionals begun and not ended
  const auto pop = [&stack](std::int64_t& v) {
    if (stack.empty()) return false;
    v = stack.back();
    stack.pop_back();
    return true;
  };
  // No operation pushes more than one value: the bounds hold if they hold
  // after every step.
  const auto overflown = [&] { return stack.size() > kMaxStack || out.size() > kMaxOutput; };
  for (std::size_t i = 0; i < cap.size();) {
    if (overflown()) return std::nullopt;
    if (cap[i] != '%') {
      out += cap[i++];
      continue;
    }
    if (++i == cap.size()) return std::nullopt;
    const char op = cap[i++];
    std::int64_t a = 0, b = 0, r = 0;
    switch (op) {
      case '%': out += '%'; break;
      case 'd':
      case 'c':
        if (!pop(a) || (op == 'c' && (a <= 0 || a > 255))) return std::nullopt;
        out += op == 'd' ? std::to_string(a) : std::string(1, static_cast<char>(a));
        break;
      case 'p':
        if (i >= cap.size() || cap[i] < '1' || cap[i] > '9') return std::nullopt;
        stack.push_back(params[cap[i++] - '1']);
        break;
      case '{': {
        // One to six digits, then the } (no end at all, npos, fails the six).
        const std::size_t end = cap.find_first_not_of("0123456789", i);
        if (end == i || end - i > 6 || cap[end] != '}') return std::nullopt;
        for (; i < end; ++i) a = a * 10 + (cap[i] - '0');
        stack.push_back(a);
        ++i;
        break;
      }
      case '\'':
        if (i + 1 >= cap.size() || cap[i + 1] != '\'') return std::nullopt;
        stack.push_back(static_cast<unsigned char>(cap[i]));
        i += 2;
        break;
      case 'i':
        ++params[0];
        ++params[1];
        break;
      case '!':
      case '~':
        if (!pop(a)) return std::nullopt;
        stack.push_back(op == '!' ? !a : ~a);
        break;
      case '?': ++open; break;
      case 't':
        if (open == 0 || !pop(a) || (a == 0 && !skipBranch(cap, i, true))) return std::nullopt;
        break;
      case 'e':  // ends the branch taken: the rest up to its %; is skipped
        if (open == 0 || !skipBranch(cap, i, false)) return std::nullopt;
        break;
      case ';':
        if (open == 0) return std::nullopt;
        --open;
        break;
      default:
        // Strings, variables, printf forms: not the plain kind.
        if (!pop(b) || !pop(a) || !binary(op, a, b, r)) return std::nullopt;
        stack.push_back(r);
    }
  }
  if (open != 0 || overflown()) return std::nullopt;
  return out;
}

TermCaps describeTerminal(TermCaps base, const std::optional<TermInfo>& entry, const char* term,
                          const char* colorterm) {
  // The table still counts beside an entry: entries that understate a
  // terminal stay common (Debian's "xterm" gives 8 colours for a terminal
  // that shows 16), and the table never names more than its kind shows.
  // COLORTERM's true colour is the greatest depth, so it wins over both.
  base.depth = colorDepthFor(term, colorterm);
  if (entry) {
    base.depth = std::max(base.depth, depthOf(*entry));
    base.bce = entry->bce;
  }
  return base;
}

}  // namespace kx9
