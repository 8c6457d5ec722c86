// Draws the README's pictures: the real editor runs in a pseudo-terminal
// under the test emulator, and each picture is made from the emulator's
// cells, so it shows exactly what a terminal shows.
// Usage: kx9screenshots EDITOR OUTPUT_DIR [DIST_DIR]
// With DIST_DIR (the repository's dist/), also a program highlighted in vim
// and in nano with the syntax files there, which the package installs.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/vterm_harness.h"

namespace kx9::test {
namespace {

// Pixels per character cell: a screen of 80 columns and 25 rows becomes a picture of 720 by 450.
constexpr int kCellW = 9;
constexpr int kCellH = 18;

// The flag picks which default applies: black for a background, light grey for text. The buffer
// holds the sign, six hex digits and the closing null.
std::string rgb(const VtColor& c, bool background) {
  if (c.isDefault) return background ? "#000000" : "#aaaaaa";
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// These three are enough because the result goes between tags, not into an attribute, where quotes
// would need escaping too.
void escapeInto(std::string& out, char32_t ch) {
  if (ch == U'&') {
    out += "&amp;";
  } else if (ch == U'<') {
    out += "&lt;";
  } else if (ch == U'>') {
    out += "&gt;";
  } else {
    out += utf8(ch);
  }
}

// Backgrounds as runs of one colour, then text as runs of one foreground.
std::string svgOf(const VtScreen& vt) {
  const int w = vt.cols() * kCellW, h = vt.rows() * kCellH;
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"" << w
      << "\" height=\"" << h << "\" viewBox=\"0 0 " << w << ' ' << h << "\">\n"
      << "<style>text{font-family:'DejaVu Sans Mono','Liberation Mono',monospace;"
         "font-size:15px;white-space:pre}</style>\n";
  // Rows and columns count from 1 and pixels from 0, hence the subtractions in the coordinates.
  for (int r = 1; r <= vt.rows(); ++r) {
    for (int c = 1; c <= vt.cols();) {
      const VtCell first = vt.cell(r, c);
      // A reversed cell is filled with its foreground. The flag turns with it, so a default
      // foreground comes out grey here and not black.
      const std::string bg = rgb(first.reverse ? first.fg : first.bg, !first.reverse);
      int end = c;
      // Cells up to end share one background, compared as the final colour string, so a default
      // black and an explicit black join. Three such cells from column 1 give one rectangle 27
      // pixels wide.
      while (end < vt.cols()) {
        const VtCell next = vt.cell(r, end + 1);
        if (rgb(next.reverse ? next.fg : next.bg, !next.reverse) != bg) break;
        ++end;
      }
      svg << "<rect x=\"" << (c - 1) * kCellW << "\" y=\"" << (r - 1) * kCellH << "\" width=\""
          << (end - c + 1) * kCellW << "\" height=\"" << kCellH << "\" fill=\"" << bg << "\"/>\n";
      c = end + 1;
    }
  }
  // A second pass, since SVG paints in document order and a later background would cover glyphs
  // reaching out of their cells.
  for (int r = 1; r <= vt.rows(); ++r) {
    for (int c = 1; c <= vt.cols();) {
      const VtCell first = vt.cell(r, c);
      if (first.ch == U' ') {
        ++c;
        continue;
      }
      const std::string fg = rgb(first.reverse ? first.bg : first.fg, first.reverse);
      // Up to the last glyph of this colour; blanks between count as cells.
      int end = c, last = c;
      // Blanks are passed over without a look at their colour, so "END:   HLT" in one colour is a
      // single run of 10 cells. Blanks after the last glyph stay outside, as last moves on glyphs
      // alone.
      for (; end <= vt.cols(); ++end) {
        const VtCell cell = vt.cell(r, end);
        if (cell.ch == U' ') continue;
        if (rgb(cell.reverse ? cell.bg : cell.fg, cell.reverse) != fg) break;
        last = end;
      }
      std::string text;
      for (int k = c; k <= last; ++k) escapeInto(text, vt.cell(r, k).ch);
      // The font's own advance may differ from the cell: each run is fitted.
      svg << "<text x=\"" << (c - 1) * kCellW << "\" y=\"" << r * kCellH - 5 << "\" fill=\"" << fg
          << "\" textLength=\"" << (last - c + 1) * kCellW << "\" lengthAdjust=\"spacingAndGlyphs\""
          << (first.bold ? " font-weight=\"bold\"" : "") << ">" << text << "</text>\n";
      // The first cell always matches its own colour, so last is at least c and the loop moves on.
      c = last + 1;
    }
  }
  // The cursor as a PC text screen draws it: a bar under the cell.
  if (vt.cursorVisible()) {
    const VtCell at = vt.cell(vt.cursorRow(), vt.cursorCol());
    svg << "<rect x=\"" << (vt.cursorCol() - 1) * kCellW << "\" y=\"" << vt.cursorRow() * kCellH - 3
        << "\" width=\"" << kCellW << "\" height=\"2\" fill=\"" << rgb(at.fg, false) << "\"/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

// The first session waits for "START: LDA @10" and moves the cursor by counted keys, so a change
// here must be matched in run.
const char* kProgram =
    "; KX9 demo: a counter\r\n"
    "START: LDA @10\r\n"
    "LOOP:  SUB\r\n"
    "       JPO END\r\n"
    "       JMP LOOP\r\n"
    "END:   HLT\r\n"
    "DATA:  DEF 0042\r\n";

// NOWHERE must stay undefined: the second session waits for the error box it brings up.
const char* kBroken =
    "; a jump to a label nobody defined\r\n"
    "START: LDA @10\r\n"
    "       JMP NOWHERE\r\n";

// Returns the exit status 1, so that a caller can report and leave in one statement.
int fail(const PtySession& p, const char* what) {
  std::cerr << "kx9screenshots: " << what << "; the screen shows:\n";
  for (int r = 1; r <= p.screen().rows(); ++r) std::cerr << p.screen().rowText(r) << '\n';
  return 1;
}

bool save(const VtScreen& vt, const std::string& path) {
  std::ofstream(path) << svgOf(vt);
  std::cout << "wrote " << path << '\n';
  return true;
}

PtySession::Options options(const std::string& dir, const std::string& file) {
  PtySession::Options opt;
  opt.cwd = dir;
  opt.args = {file};
  opt.env = {"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
  return opt;
}

// The title must be seen before its absence means anything: on a screen still empty, the second
// wait would succeed at once. The quiet time at the end lets the drawing finish.
bool started(PtySession& p, const char* firstLine) {
  return p.waitForText("K X  9  -  E D I T O R", 15000) &&
         p.waitFor([](const VtScreen& vt) { return !vt.contains("K X  9  -  E D I T O R"); },
                   15000) &&
         p.waitForText(firstLine) && p.waitQuiet(300);
}

// Both sessions share one directory. The first has a block of its own, so its session object is
// gone before the second starts.
int run(const std::string& editor, const std::string& out) {
  TempDir dir;
  std::ofstream(dir.file("demo.kx9"), std::ios::binary) << kProgram;
  std::ofstream(dir.file("broken.kx9"), std::ios::binary) << kBroken;
  {
    PtySession p(editor, options(dir.path(), "demo.kx9"));
    if (!started(p, "START: LDA @10")) return fail(p, "no demo program");
    // Two Downs and seven Rights: from the first line and column they lead to the S of SUB in the
    // LOOP line.
    p.send("\x1b[B\x1b[B\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");
    if (!p.waitQuiet(300)) return fail(p, "no rest");
    save(p.screen(), out + "/editor.svg");
    // Escape and the letter go out together, as terminals send Alt-A. The literal is split because
    // \x1ba would be read as one hex escape.
    p.send(
        "\x1b"
        "a");
    if (!p.waitForText(" ESC ") || !p.waitQuiet(300)) return fail(p, "no listing");
    save(p.screen(), out + "/listing.svg");
    p.sendEsc();
    p.sendEsc();
    if (!p.waitExit()) return fail(p, "no end");
  }
  PtySession p(editor, options(dir.path(), "broken.kx9"));
  if (!started(p, "JMP NOWHERE")) return fail(p, "no broken program");
  p.send(
      "\x1b"
      "a");
  if (!p.waitForText("Fatal Error") || !p.waitQuiet(300)) return fail(p, "no error box");
  save(p.screen(), out + "/error.svg");
  p.sendEsc();
  p.sendEsc();
  return p.waitExit() ? 0 : fail(p, "no end");
}

// The last line has 88 characters, so nine of them stand past column 79 for the syntax files to
// mark.
const char* kHighlighted =
    "; KX9 demo: a counter\n"
    "@10\n"
    "START: LDA @10\n"
    "LOOP:  SUB\n"
    "       JPO END\n"
    "       JMP LOOP\n"
    "END:   HLT\n"
    "DATA:  DEF 0042\n"
    "; the assembler reads 79 columns, and what stands past them is shown as never read:"
    " PAST\n";

// 100 columns show the 88-character line unwrapped, and 14 rows leave room for the editor's own
// lines beside the nine of text. HOME is the temporary directory, which keeps the user's settings
// out of the picture.
PtySession::Options inEditor(const std::string& dir, std::vector<std::string> args) {
  PtySession::Options opt = options(dir, "");
  opt.rows = 14;
  opt.cols = 100;
  opt.args = std::move(args);
  opt.env.push_back("HOME=" + dir);
  return opt;
}

// Vim gets no vimrc and no viminfo. Its --cmd settings run before the file is loaded, so the
// runtime path already names DIST_DIR when file type detection starts; -c runs after loading.
int otherEditors(const std::string& distDir, const std::string& out) {
  TempDir dir;
  std::ofstream(dir.file("demo.kx9"), std::ios::binary) << kHighlighted;
  {
    // The picture's background is black: vim's colours for a dark one.
    PtySession p("/usr/bin/vim", inEditor(dir.path(), {"-Nu", "NONE", "-i", "NONE", "--cmd",
                                                       "set rtp^=" + distDir + "/vim", "--cmd",
                                                       "filetype on", "--cmd", "syntax on", "-c",
                                                       "set background=dark", "demo.kx9"}));
    if (!p.waitForText("START: LDA @10") || !p.waitQuiet(500)) return fail(p, "no vim");
    save(p.screen(), out + "/vim.svg");
    p.sendEsc();
    p.send(":qa!\r");
    if (!p.waitExit()) return fail(p, "vim did not end");
  }
  PtySession p("/usr/bin/nano",
               inEditor(dir.path(), {"--rcfile=" + distDir + "/nano/kx9.nanorc", "demo.kx9"}));
  if (!p.waitForText("START: LDA @10") || !p.waitQuiet(500)) return fail(p, "no nano");
  save(p.screen(), out + "/nano.svg");
  // Ctrl-X leaves nano, which asks nothing as the text is unchanged.
  p.send("\x18");
  return p.waitExit() ? 0 : fail(p, "nano did not end");
}

}  // namespace
}  // namespace kx9::test

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: kx9screenshots EDITOR OUTPUT_DIR [DIST_DIR]\n";
    return 2;
  }
  // The editors run in a directory of their own: the paths made absolute.
  char editor[PATH_MAX], out[PATH_MAX], dist[PATH_MAX];
  // realpath fails for a path that does not exist, so OUTPUT_DIR must be there beforehand. dist is
  // filled for four arguments alone.
  if (::realpath(argv[1], editor) == nullptr || ::realpath(argv[2], out) == nullptr ||
      (argc == 4 && ::realpath(argv[3], dist) == nullptr)) {
    std::perror("kx9screenshots");
    return 2;
  }
  const int status = kx9::test::run(editor, out);
  // The other editors run when the first pictures succeeded and DIST_DIR was given, so dist is not
  // read unset.
  return status != 0 || argc == 3 ? status : kx9::test::otherEditors(dist, out);
}
