/*
 * Loads small base folders written on disk and checks what comes back: the parsed manifest, or an
 * error code with its sentence. Most tests build a base.json text with doc(), pass it through
 * load(), which also writes the patch file, and then inspect the LoadedBase or its error. Tests
 * about named files, links and sizes arrange the folder by hand and call load_base_manifest or
 * load_base_savestate directly. The layout test also touches a registry shared by the whole
 * process, so its checks depend on what was registered before them.
 */
#include "tw-core/base/loaded_base.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tw-core/base/base_fixture_test.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/testing/redux_state.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::base {
namespace {

namespace fs = std::filesystem;
using test::write_text;

// GoogleTest builds a new fixture for each test, so files written by one test are not seen by
// another. Within a test the folder is shared by all its loads.
class LoadBase : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(folder); }
  // base.json from its text, beside a patch file "p.bps".
  CommandResult<LoadedBase> load(std::string_view json) {
    // Both files are written again on each call, while other files already in the folder stay. A
    // test can therefore put down boot.sav first and then load a manifest that names it.
    write_text(folder / "base.json", json);
    write_text(folder / "p.bps", "x");
    return load_base_manifest(folder);
  }
  // Success becomes the word "loaded", so one table can hold accepted and refused manifests side
  // by side.
  std::string error_of(std::string_view json) {
    auto b = load(json);
    return b ? std::string("loaded") : b.error().code + " " + b.error().message;
  }
  // `more` lands right after the patch object, so it must be empty or start with a comma. Both
  // texts go in unescaped: an id written "a\\\\b" here is a\\b in the JSON and parses to a\b.
  static std::string doc(std::string_view more, std::string_view id = "b-1.0") {
    return fmt::format(R"({{"id":"{}","version":"1","source":{{"serial":"S","crc32":"c","sectors":1}},)"
                       R"("patch":{{"bps":"p.bps","targetSha1":"t"}}{}}})",
                       id, more);
  }

  // Must stay declared before `folder`, whose initialiser uses it: members are initialised in
  // order of declaration.
  testing::TempDir temp;
  fs::path folder = temp / "base";
};

// The patch file holds just "x" and the base still loads: loading checks that the file is there,
// not that it is a patch.
TEST_F(LoadBase, AMinimalManifestLoadsWithItsDefaults) {
  auto b = load(doc(""));
  ASSERT_TRUE(b) << b.error().message;
  EXPECT_EQ(b->folder, folder);
  EXPECT_FALSE(b->manifest.name);
  EXPECT_FALSE(b->manifest.layout.new_area_first);
  EXPECT_FALSE(b->manifest.boot);
  EXPECT_EQ(b->manifest.reserved, BaseReserved{});
  EXPECT_EQ(b->manifest.released, BaseReserved{});
  EXPECT_FALSE(b->manifest.catalogues.flags);
  EXPECT_FALSE(b->manifest.savestates.boot);
  EXPECT_TRUE(b->manifest.profile.empty());
  EXPECT_EQ(base_file_path(*b, "p.bps"), folder / "p.bps");
}

TEST_F(LoadBase, RefusesManifestsWithTheirCodesAndSentences) {
  const std::string id_message = "BASE_BAD_MANIFEST base.json needs an id without slashes or @.";
  struct Case {
    std::string json;
    std::string error;  // prefix
  };
  // A null is taken as absent for boot, name and catalogues.flags, but refused for layout and
  // catalogues themselves; an unknown key is ignored. 2147483648 is one more than a signed 32-bit
  // integer holds. Where flags.json and boot.sav are both missing, flags.json is the one reported.
  // A byte that isn't UTF-8 counts as a failure to read the file, so its code is BASE_NO_MANIFEST.
  const Case cases[] = {
      {doc(R"(,"boot":null,"name":null,"catalogues":{"flags":null},"future":{"x":1})"), "loaded"},
      {doc(R"(,"layout":null)"), "BASE_BAD_MANIFEST base.json doesn't read: invalid type: null"},
      {doc(R"(,"catalogues":null)"), "BASE_BAD_MANIFEST base.json doesn't read: invalid type: null"},
      {doc(R"(,"boot":{"x":1})"), "BASE_BAD_MANIFEST base.json doesn't read: missing field `chunk`"},
      {doc(R"(,"boot":{"chunk":1,"x":2147483648})"), "BASE_BAD_MANIFEST base.json doesn't read: "},
      {R"({"id":"b","version":1,"source":{"serial":"S","crc32":"c","sectors":1},"patch":{"bps":"p.bps","targetSha1":"t"}})",
       "BASE_BAD_MANIFEST base.json doesn't read: invalid type"},
      {R"({"id":"b","version":"1","source":{"serial":"S","crc32":"c","sectors":-1},"patch":{"bps":"p.bps","targetSha1":"t"}})",
       "BASE_BAD_MANIFEST base.json doesn't read: "},
      {R"({"id":"b","id":"c","version":"1","source":{"serial":"S","crc32":"c","sectors":1},"patch":{"bps":"p.bps","targetSha1":"t"}})",
       "BASE_BAD_MANIFEST base.json doesn't read: duplicate field `id`"},
      {doc("") + " x", "BASE_BAD_MANIFEST base.json doesn't read: trailing characters"},
      {doc("", ""), id_message},
      {doc("", "a/b"), id_message},
      {doc("", "a\\\\b"), id_message},
      {doc("", "a@b"), id_message},
      {doc("", "\xc3\xa9t\xc3\xa9.v2-x"), "loaded"},
      {doc(R"(,"catalogues":{"flags":"flags.json"},"savestates":{"boot":"boot.sav"})"),
       "BASE_MISSING_FILE base.json names flags.json, which isn't in the package."},
      {"{\"id\":\"\xff\"}", "BASE_NO_MANIFEST " + (folder / "base.json").string() + ": "},
  };
  for (const Case& c : cases) EXPECT_TRUE(error_of(c.json).starts_with(c.error)) << c.json << "\n" << error_of(c.json);
  EXPECT_EQ(load_base_manifest(temp / "none").error().code, "BASE_NO_MANIFEST");
}

// The id and the version name the base's image folder in the bases folder:
// each must be one plain name, or the folder could land anywhere.
TEST_F(LoadBase, IdAndVersionAreOneFolderNameEach) {
  // A different sentence from the one for an id that is empty or holds a slash, backslash or @.
  // The ids refused below have none of those, so they get past that check and reach this one.
  const std::string plain = "BASE_BAD_MANIFEST base.json needs an id and a version that are plain names";
  auto with = [&](std::string_view id, std::string_view version) {
    return error_of(fmt::format(R"({{"id":"{}","version":"{}","source":{{"serial":"S","crc32":"c","sectors":1}},)"
                                R"("patch":{{"bps":"p.bps","targetSha1":"t"}}}})",
                                id, version));
  };
  const std::pair<std::string, std::string> refused[] = {
      {"b", "1.0/../../../escape"}, {"b", "/tmp/x"}, {"b", ".."}, {"b", "."}, {"b", ""},
      {"b", "1\\\\2"},            {"b", "1\\u00002"}, {"..", "1"}, {".", "1"}, {"a\\u0000b", "1"},
      {"b", std::string(256, 'v')},
  };
  for (const auto& [id, version] : refused) EXPECT_TRUE(with(id, version).starts_with(plain)) << id << " " << version;
  EXPECT_EQ(with("b", "1.0-rc+2"), "loaded");
  // Only the whole names "." and ".." are special to the file system; leading dots alone don't
  // make a name leave its folder.
  EXPECT_EQ(with("b", "..1"), "loaded");
}

TEST_F(LoadBase, NamedFilesMustBeRegularFilesInsideTheFolder) {
  write_text(temp / "outside.bps", "x");
  fs::create_directories(folder / "sub");
  // The target exists and is a regular file, so a refusal can come only from where the link leads.
  fs::create_symlink(temp / "outside.bps", folder / "link.bps");
  write_text(folder / "inner.bps", "x");
  fs::create_symlink(folder / "inner.bps", folder / "inner-link.bps");
  // Writes base.json itself because doc() fixes the patch name at p.bps.
  auto with_patch = [&](std::string_view name) {
    write_text(folder / "base.json", fmt::format(R"({{"id":"b","version":"1","source":{{"serial":"S","crc32":"c",)"
                                                 R"("sectors":1}},"patch":{{"bps":"{}","targetSha1":"t"}}}})",
                                                 name));
    auto b = load_base_manifest(folder);
    return b ? std::string("loaded") : b.error().code + " " + b.error().message;
  };
  const std::string outside = (temp / "outside.bps").string();
  for (const std::string& name : {std::string("../outside.bps"), outside, std::string("sub"), std::string("link.bps"),
                                 std::string("missing.bps"), std::string("sub/../../outside.bps")}) {
    // The whole message can be compared since these names read the same in JSON as in the message.
    // The names below hold escapes, so only their code is checked.
    EXPECT_EQ(with_patch(name), "BASE_MISSING_FILE base.json names " + name + ", which isn't in the package.");
  }
  // A NUL would make the system read "inner.bps"; a backslash separates
  // folders on other systems (here it is one name, and that file exists).
  write_text(folder / "sub\\inner.bps", "x");
  for (const std::string name : {"inner.bps\\u0000.x", "sub\\\\inner.bps"}) {
    EXPECT_TRUE(with_patch(name).starts_with("BASE_MISSING_FILE")) << name;
  }
  EXPECT_EQ(with_patch("inner-link.bps"), "loaded");
  EXPECT_EQ(with_patch("./inner.bps"), "loaded");
}

TEST_F(LoadBase, ReadsTheExeLayoutWithoutRegisteringIt) {
  const Bytes exe{'l', 'a', 'y', 'o', 'u', 't', '1'};
  const std::string sha = digest::sha1_hex(exe);
  const std::string layout_json = fmt::format(
      R"(,"profile":{{"exeLayout":{{"exeSha1":"{}","pc0":5,"ranges":[[16,32,-4]],"spareFiles":[256,3],)"
      R"("boot":null,"eventFlagsHi":[4096,2],"overlays":{{"2":[[1,2,3]]}}}}}})",
      sha);
  // The layout here is good but a named file is missing, so the load fails. The lookup before
  // registering then shows that neither this load nor the successful one left anything in the
  // registry.
  EXPECT_EQ(load(doc(layout_json + R"(,"catalogues":{"flags":"gone.json"})")).error().code, "BASE_MISSING_FILE");
  auto b = load(doc(layout_json));
  ASSERT_TRUE(b) << b.error().message;
  ASSERT_TRUE(b->exe_layout);
  const layout::Layout& l = *b->exe_layout;
  EXPECT_EQ(l.exe_sha1, sha);
  EXPECT_EQ(l.pc0, 5u);
  EXPECT_EQ(l.main, (std::vector<layout::AddressRange>{{16, 32, -4}}));
  EXPECT_EQ(l.spare_files, (layout::TableDecl{true, 256, 3}));
  EXPECT_EQ(l.event_flags_hi, (layout::TableDecl{true, 4096, 2}));
  EXPECT_FALSE(l.boot);
  EXPECT_EQ(l.ovr.at(2), (std::vector<layout::AddressRange>{{1, 2, 3}}));
  EXPECT_EQ(layout::find_exe_layout(exe), nullptr);

  register_base_exe_layout(*b);
  auto found = layout::find_exe_layout(exe);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, l);

  // Not a layout (no ranges; an overlay number past 255): ignored, the base loads.
  const Bytes other{'o', 't', 'h', 'e', 'r'};
  // Bytes of their own, hashed into exeSha1, keep the final lookup apart from the layout
  // registered above.
  for (const char* bad : {R"({{"exeSha1":"{}"}})", R"({{"exeSha1":"{}","ranges":[],"overlays":{{"256":[]}}}})"}) {
    // fmt::runtime is needed because the format text comes from a loop variable, not a constant.
    // The result reaches doc() as an argument, so its braces aren't read as format fields.
    const std::string json = doc(R"(,"profile":{"exeLayout":)" + fmt::format(fmt::runtime(bad), digest::sha1_hex(other)) + "}");
    auto loaded = load(json);
    ASSERT_TRUE(loaded) << json;
    EXPECT_FALSE(loaded->exe_layout);
    // With no layout read, this must be a no-op, which the lookup after the loop confirms.
    register_base_exe_layout(*loaded);
  }
  EXPECT_EQ(layout::find_exe_layout(other), nullptr);

  // A key the layout gives twice drops the layout, though the profile, whose
  // objects keep the last of a repeated key, still reads and the base loads.
  auto repeated = load(doc(
      R"(,"profile":{"flagCount":1,"flagCount":2,"exeLayout":{"exeSha1":"ab","ranges":[],"overlays":{"1":[],"1":[]}}})"));
  ASSERT_TRUE(repeated) << repeated.error().message;
  EXPECT_FALSE(repeated->exe_layout);
  EXPECT_EQ(repeated->manifest.profile.at("flagCount"), json::Value(2));
  // The profile has already merged the two "1" keys into one, so the repeat can't be noticed from
  // its objects.
  EXPECT_EQ(repeated->manifest.profile.at("exeLayout").find("overlays")->as_object()->size(), 1u);
}

TEST_F(LoadBase, BootSaveState) {
  auto none = load(doc(""));
  ASSERT_TRUE(none);
  // No boot state named is a success holding nothing, not an error.
  EXPECT_EQ(load_base_savestate(*none).value(), std::nullopt);

  testing::ReduxStateParts parts;
  // The value save_state_chunk must give back once the state has been written, read and parsed.
  parts.scratchpad[0xE8] = 39;
  const Bytes state = testing::redux_state_bytes(parts);
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(folder / "boot.sav", std::ios::binary)
      .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
  auto b = load(doc(R"(,"savestates":{"boot":"boot.sav"})"));
  ASSERT_TRUE(b);
  auto read = load_base_savestate(*b);
  ASSERT_TRUE(read && *read) << read.error().message;
  EXPECT_EQ((*read)->bytes, state);
  EXPECT_EQ(savestate::save_state_chunk(**read), 39);

  // From here the same loaded base is used while boot.sav changes beneath it: each call reads the
  // file afresh. Content that doesn't parse keeps the reader's own code, while a file that can't
  // be read gives BASE_IO.
  write_text(folder / "boot.sav", "S");
  EXPECT_EQ(load_base_savestate(*b).error(),
            (CommandError{"SAVESTATE_BAD", R"(boot.sav: This isn't a PCSX-Redux save state (no "SaveState v4" header).)"}));
  fs::remove(folder / "boot.sav");
  EXPECT_EQ(load_base_savestate(*b).error(), (CommandError{"BASE_IO", "boot.sav: No such file or directory"}));
  fs::create_directory(folder / "boot.sav");
  EXPECT_EQ(load_base_savestate(*b).error(), (CommandError{"BASE_IO", "boot.sav: not a file inside the base folder"}));
  // A link out of the folder is refused, not followed.
  fs::remove(folder / "boot.sav");
  std::ofstream(temp / "outside.sav", std::ios::binary)
      .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
  fs::create_symlink(temp / "outside.sav", folder / "boot.sav");
  EXPECT_EQ(load_base_savestate(*b).error(), (CommandError{"BASE_IO", "boot.sav: not a file inside the base folder"}));
  // A link that stays inside still reads; a file past any save state's size is not read at all.
  fs::remove(folder / "boot.sav");
  std::ofstream(folder / "real.sav", std::ios::binary)
      .write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()));
  fs::create_symlink(folder / "real.sav", folder / "boot.sav");
  ASSERT_TRUE(load_base_savestate(*b)) << load_base_savestate(*b).error().message;
  // The size is changed on the link's target, so the cap is shown to apply to the file the link
  // resolves to.
  fs::resize_file(folder / "real.sav", kSavestateCap + 1);  // sparse
  EXPECT_EQ(load_base_savestate(*b).error(),
            (CommandError{"BASE_IO", "boot.sav: " + std::make_error_code(std::errc::file_too_large).message()}));
}

// base.json is read below the folder: never through a link, never past the
// size of a manifest.
TEST_F(LoadBase, TheManifestIsReadWithoutLinksAndWithACap) {
  const fs::path manifest = folder / "base.json";
  write_text(temp / "elsewhere.json", doc(""));
  write_text(folder / "p.bps", "x");
  // The linked text is a manifest that would load, and p.bps is in place, so the link is the only
  // ground for refusal.
  fs::create_symlink(temp / "elsewhere.json", manifest);
  // Called directly, since load() would first write a base.json of its own.
  auto linked = load_base_manifest(folder);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), (CommandError{"BASE_NO_MANIFEST", manifest.string() + ": is a symbolic link"}));

  fs::remove(manifest);
  // Spaces after the document are valid JSON, so only the size can refuse it: the text is longer
  // than the cap by the length of the document.
  write_text(manifest, doc("") + std::string(kManifestCap, ' '));
  auto large = load_base_manifest(folder);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(), (CommandError{"BASE_NO_MANIFEST", manifest.string() + ": " +
                                                                 std::make_error_code(std::errc::file_too_large).message()}));
}

}  // namespace
}  // namespace tw::core::base
