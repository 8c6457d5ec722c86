// The Debian package: its files, its programs run from the unpacked tree,
// its control data, lintian's verdict, and an install and purge into a
// root of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/dist/unpacked.h"
#include "tests/e2e/editor_e2e.h"
#include "tests/support/harness.h"
#include "tests/support/shell.h"
#include "tests/support/vterm_harness.h"

namespace kx9::test {
namespace {

namespace fs = std::filesystem;

// Every regular file of the package, with the file of the source tree it
// is (a .gz is the source compressed) and its mode.
struct Installed {
  // Absolute, with its leading slash: the tests append it to a root as it stands, so a root must
  // not end in a slash.
  const char* path;
  const char* source;  // nullptr: built, not copied
  // Compared under the mask 07777, so a set-uid, set-gid or sticky bit on an installed file fails
  // the test as well.
  mode_t mode;
};

// The unpacked tree must match this table exactly, so a file added to the package or dropped from
// it needs its row changed here too. The install test walks the same table.
const Installed kFiles[] = {
    {"/usr/bin/kx9edit", nullptr, 0755},
    {"/usr/bin/kx9asm", nullptr, 0755},
    {"/usr/share/man/man1/kx9edit.1.gz", "docs/man/kx9edit.1", 0644},
    {"/usr/share/man/man1/kx9asm.1.gz", "docs/man/kx9asm.1", 0644},
    {"/usr/share/kx9edit/kx9edit.hlp", "kx9edit.hlp", 0644},
    {"/usr/share/doc/kx9edit/copyright", "dist/debian/copyright", 0644},
    {"/usr/share/doc/kx9edit/changelog.gz", "dist/debian/changelog", 0644},
    {"/usr/share/vim/vimfiles/syntax/kx9.vim", "dist/vim/syntax/kx9.vim", 0644},
    {"/usr/share/vim/vimfiles/ftdetect/kx9.vim", "dist/vim/ftdetect/kx9.vim", 0644},
    {"/usr/share/vim/vimfiles/compiler/kx9asm.vim", "dist/vim/compiler/kx9asm.vim", 0644},
    {"/usr/share/nano/kx9.nanorc", "dist/nano/kx9.nanorc", 0644},
    {"/usr/share/bash-completion/completions/kx9edit", "dist/bash-completion/kx9edit", 0644},
    {"/usr/share/bash-completion/completions/kx9asm", "dist/bash-completion/kx9asm", 0644},
};

// Paths come back relative to root with the slash kept: under root "/t/r", the file
// "/t/r/usr/bin/kx9asm" gives "/usr/bin/kx9asm", the form used in kFiles, so the two sets compare
// directly.
std::set<std::string> regularFiles(const std::string& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) files.insert(e.path().string().substr(root.size()));
  return files;
}

// Asks dpkg-deb for one control field of the package file itself, so nothing needs unpacking. The
// line end is stripped to let the value be compared or joined to other text.
std::string field(const std::string& name) {
  std::string v = shell("dpkg-deb -f " + quoted(debPath()) + " " + name).text;
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

TEST(Package, IsNamedAfterTheVersionAndArchitecture) {
  ASSERT_TRUE(fileExists(debPath())) << debPath();
  EXPECT_EQ(field("Package"), "kx9edit");
  EXPECT_EQ(field("Version"), KX9_VERSION);
  // The newline is put back on the field because the output of dpkg is compared untrimmed.
  EXPECT_EQ(field("Architecture") + "\n", shell("dpkg --print-architecture").text);
}

TEST(Package, HoldsEveryFileInItsPlaceAndNothingElse) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  std::set<std::string> want;
  for (const Installed& f : kFiles) {
    want.insert(f.path);
    struct stat st {};
    // lstat does not follow links, so a symbolic link standing in for a file fails the S_ISREG
    // check below.
    ASSERT_EQ(::lstat(u.at(f.path).c_str(), &st), 0) << f.path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << f.path;
    EXPECT_EQ(st.st_mode & 07777, f.mode) << f.path;
    if (f.source == nullptr) continue;
    const std::string source = KX9_SOURCE_DIR "/" + std::string(f.source);
    // Compressed files are compared by their content once unpacked, so the compression level does
    // not matter here.
    const std::string got = std::string(f.path).ends_with(".gz")
                                ? shell("zcat " + quoted(u.at(f.path))).text
                                : readFile(u.at(f.path));
    EXPECT_EQ(got, readFile(source)) << f.path;
  }
  // The loop has shown that nothing is missing; this equality also catches a file that has no row
  // in the table.
  EXPECT_EQ(regularFiles(u.root()), want);
  // Compressed as Debian does: no file name and no time in the header.
  for (const char* gz :
       {"/usr/share/man/man1/kx9edit.1.gz", "/usr/share/doc/kx9edit/changelog.gz"}) {
    const std::string bytes = readFile(u.at(gz));
    // The fixed part of a gzip header is 10 bytes. Byte 3 holds the flags and bytes 4 to 7 the
    // time, so this length must hold before they are indexed.
    ASSERT_GT(bytes.size(), 10u) << gz;
    EXPECT_EQ(bytes[3] & 0x08, 0) << gz << " holds a file name";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << gz << " holds a time";
  }
}

TEST(Package, ProgramsRunFromTheUnpackedTree) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  EXPECT_EQ(shell(quoted(u.at("/usr/bin/kx9edit")) + " --version").text,
            "kx9edit " + field("Version") + "\n");
  EXPECT_EQ(shell(quoted(u.at("/usr/bin/kx9asm")) + " --version").text,
            "kx9asm (KX9EDIT) " + field("Version") + "\n");
  writeFile(u.file("DEMO.KX9"),
            "; DEMO\r\nSTART: LDA @10\r\n       ADD\r\n       JMP START\r\nDATA: DEF 0042\r\n");
  // DEMO.KX9 is a relative name, so this relies on the current directory being the one u.file()
  // names files in.
  const ShellResult r = shell(quoted(u.at("/usr/bin/kx9asm")) + " -l DEMO.KX9 2>&1");
  EXPECT_EQ(r.status, 0) << r.text;
  // The comment line takes no address, so START is 0 and JMP START becomes JMP 0; DEF, the fourth
  // item, lands at 3.
  EXPECT_EQ(readFile(u.file("DEMO.OBJ")), "0 LDA 10\r\n1 ADD\r\n2 JMP 0\r\n3 DEF 0042\r\n");
}

TEST(Package, TheEditorReadsTheHelpHereThenWhereThePackagePutsItNeverInTheBuildTree) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  EXPECT_EQ(readFile(u.at("/usr/bin/kx9edit")).find(KX9_SOURCE_DIR), std::string::npos);
  PtySession::Options opt;
  opt.cwd = u.file("");
  opt.env.push_back("HOME=" + opt.cwd);
  opt.env.push_back("TMPDIR=" + opt.cwd);
  PtySession p(u.at("/usr/bin/kx9edit"), opt);
  ASSERT_TRUE(waitStarted(p));
  // No help here, and none installed on this machine: the source tree's
  // copy (beside this test) is not looked for.
  p.send("\x1bOP");
  if (fileExists("/usr/share/kx9edit/kx9edit.hlp")) {
    ASSERT_TRUE(p.waitForText(" HELP ")) << "the installed copy";
  } else {
    ASSERT_TRUE(p.waitForText("missing KX9EDIT.HLP"));
  }
  p.sendEsc();
  // Waits for either box to go, whichever branch was taken, so that the next wait cannot be met by
  // what the first key press left on the screen.
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) {
    return !vt.contains("missing KX9EDIT.HLP") && !vt.contains(" HELP ");
  }));
  // Written while the editor runs: the second key press must look in the current directory afresh
  // and prefer this copy to an installed one.
  writeFile(u.file("kx9edit.hlp"), "THE HELP OF THE CURRENT DIRECTORY\r\n");
  p.send("\x1bOP");
  EXPECT_TRUE(p.waitForText("THE HELP OF THE CURRENT DIRECTORY"));
  p.sendEsc();
  ASSERT_TRUE(p.waitFor([](const VtScreen& vt) { return !vt.contains(" HELP "); }));
  p.sendEsc();
  EXPECT_EQ(p.waitExit(), 0);
}

TEST(Package, ManualPagesRenderWithoutWarnings) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  for (const char* page : {"/usr/share/man/man1/kx9edit.1.gz", "/usr/share/man/man1/kx9asm.1.gz"})
    EXPECT_EQ(manWarnings(u.at(page)), "") << page;
}

// Each library the programs are linked to, by the package that holds it.
std::set<std::string> packagesLinked(const Unpacked& u) {
  std::set<std::string> packages;
  for (const char* program : {"/usr/bin/kx9edit", "/usr/bin/kx9asm"}) {
    // From a line such as "libx.so.1 => /lib/libx.so.1 (0x...)" awk prints the third word. Lines
    // without an arrow and an absolute path, such as that of the kernel's virtual library, drop
    // out.
    const ShellResult libs =
        shell("ldd " + quoted(u.at(program)) + " | awk '$2 == \"=>\" && $3 ~ /^\\// {print $3}'");
    std::size_t from = 0;
    for (std::size_t nl; (nl = libs.text.find('\n', from)) != std::string::npos; from = nl + 1) {
      // Links are resolved first, because the name a program is linked by is often a link to the
      // versioned file.
      const std::string lib = fs::canonical(libs.text.substr(from, nl - from)).string();
      // dpkg -S may answer "libx1:amd64: /path"; the cut at the first colon leaves the bare
      // package name, as Depends writes it.
      std::string owner = shell("dpkg -S " + quoted(lib) + " | cut -d: -f1").text;
      if (owner.empty())  // merged /usr: dpkg knows the file under /lib
        owner = shell("dpkg -S " + quoted(lib.substr(4)) + " | cut -d: -f1").text;
      while (!owner.empty() && owner.back() == '\n') owner.pop_back();
      packages.insert(owner);
    }
  }
  return packages;
}

TEST(Package, DependsOnThePackagesOfTheLibrariesItsProgramsLinkTo) {
  Unpacked u;
  ASSERT_TRUE(u.ok()) << u.why();
  const std::string depends = field("Depends");
  std::map<std::string, std::string> versions;  // package -> "(>= v)"
  std::size_t from = 0;
  while (from < depends.size()) {
    // "a (>= 1), b" gives a -> "(>= 1)" and b -> "". After the last entry comma is the length, so
    // from passes the end and the loop stops.
    std::size_t comma = depends.find(", ", from);
    if (comma == std::string::npos) comma = depends.size();
    const std::string dep = depends.substr(from, comma - from);
    const std::size_t sp = dep.find(' ');
    versions[dep.substr(0, sp)] = sp == std::string::npos ? "" : dep.substr(sp + 1);
    from = comma + 2;
  }
  const std::set<std::string> linked = packagesLinked(u);
  // With no libraries found, the loop below would check nothing.
  ASSERT_FALSE(linked.empty());
  for (const std::string& p : linked) {
    // This must come before versions[p], which would insert a missing package and upset the count
    // compared at the end.
    ASSERT_TRUE(versions.count(p)) << p << " missing from Depends: " << depends;
    // dpkg-shlibdeps writes the lowest version with the symbols used.
    EXPECT_TRUE(versions[p].starts_with("(>= ")) << p << " " << versions[p];
  }
  // Every linked package is in versions by now, so equal sizes mean that Depends names no further
  // package.
  EXPECT_EQ(versions.size(), linked.size()) << depends;
}

TEST(Package, LintianReportsNoError) {
  if (shell("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
  TempDir dir;
  const ShellResult r = shell("lintian --fail-on error " + quoted(debPath()) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.text;
  EXPECT_EQ(r.text.find("\nE: "), std::string::npos) << r.text;
}

TEST(Package, InstallsAndPurgesLeavingNothingBehind) {
  TempDir dir;
  // dpkg's own database, in a root of the test's own.
  const std::string root = dir.file("root");
  // dpkg needs these directories and the status file to exist before it will work in a new root;
  // empty files stand for a system with no packages.
  fs::create_directories(root + "/var/lib/dpkg/info");
  fs::create_directories(root + "/var/lib/dpkg/updates");
  writeFile(root + "/var/lib/dpkg/status", "");
  writeFile(root + "/var/lib/dpkg/available", "");
  // The new database knows no installed libraries, so without --force-depends the install would
  // stop at the unmet dependencies.
  const std::string dpkg = "dpkg --root=" + quoted(root) + " --force-depends ";
  ShellResult r = shell(dpkg + "-i " + quoted(debPath()) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.text;
  for (const Installed& f : kFiles) EXPECT_TRUE(fileExists(root + f.path)) << f.path;
  r = shell(dpkg + "--purge kx9edit 2>&1");
  ASSERT_EQ(r.status, 0) << r.text;
  std::set<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string p = e.path().string().substr(root.size());
    // Directories count too, so an empty one left under /usr fails the test. /var is passed over
    // because dpkg's database lives there.
    if (!p.starts_with("/var")) left.insert(p);
  }
  EXPECT_EQ(left, std::set<std::string>{});
  // The query must fail: after a purge the database no longer knows the package, not even as
  // removed.
  EXPECT_NE(shell(dpkg + "-s kx9edit >/dev/null 2>&1").status, 0);
}

}  // namespace
}  // namespace kx9::test
