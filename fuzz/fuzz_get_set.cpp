// SPDX-License-Identifier: GPL-2.0-or-later
//
// Arbitrary key names and values through every GetConfig and SetConfig
// overload of the store, on loaded files. What must hold for any input:
//  - a write changes at most one file, never one that existed but did not
//    load, and a file it changed still loads;
//  - a write either takes effect (the matching read returns exactly the value
//    written) or changes nothing, in memory or on disk;
//  - memory and disk agree: a reload reads what was read before it;
//  - a string or int read that fails leaves the caller's value alone;
//  - GLib never warns (warnings and criticals abort).
//
// Input: one flag byte (bit 0: no settings file, bit 1: no fcitx file, bit 2:
// fcitx's file is malformed), then one operation per line:
//   <op><name>[TAB<value>]
// op: s b i l = SetConfig with a string, bool, int or long value;
//     S B I L = GetConfig of that type; r = LoadFile.
// Name and value take C escapes (\n, \t, \\, \ooo); "(null)" is a null
// pointer.

#include "fuzz_support.h"

#include "keyloom/keyloom.h"

#include <cstring>
#include <sstream>

namespace
{

constexpr char kSettingsBase[] =
    "[VelkaPinyin]\n"
    "InputMethod=2\n"
    "DoesHideStatusBar=true\n"
    "FontSize=20\n"
    "TurnPageKey=5\n"
    "DefaultEnglishModeApplicationNameList=qtcreator/eclipse/\n"
    "LastCheckAutoUpdateTime=4294967296\n"
    "# kept by every write\n"
    "LastVersion=1.0\\s\n"
    "\n"
    "[Other]\n"
    "Key=Value\n";

constexpr char kFrameworkBase[] =
    "[Hotkey]\n"
    "# Trigger Input Method\n"
    "#TriggerKey=CTRL_SPACE\n"
    "PrevPageKey=, -\n"
    "NextPageKey=. =\n"
    "\n"
    "[Program]\n"
    "DefaultInputMethodState=Inactive\n"
    "ShareStateAmongWindow=No\n"
    "\n"
    "[Output]\n"
    "CandidateWordNumber=5\n"
    "HalfPuncAfterNumber=True\n";

constexpr char kMalformed[] = "[Output\nCandidateWordNumber=5\n";

struct Files
{
    std::string settings = fuzz_support::FcitxDir() + "/velkapy/vkconf";
    std::string framework = fuzz_support::FcitxDir() + "/config";
};

// Loaded state of each file as the store saw it at its last LoadFile().
struct LoadState
{
    bool settings = true;
    bool framework = true;
};

LoadState Reload(Keyloom* store, const Files& files)
{
    LoadState state;
    state.settings = !std::filesystem::exists(files.settings) || fuzz_support::KeyFileLoads(files.settings);
    state.framework = !std::filesystem::exists(files.framework) || fuzz_support::KeyFileLoads(files.framework);
    store->LoadFile();
    return state;
}

// A read of one type, with its result and the value it left.
struct Read
{
    bool ok = false;
    std::string text;
    bool flag = false;
    int number = 0;
    long wide = 0;

    bool operator==(const Read& other) const
    {
        return ok == other.ok && text == other.text && flag == other.flag && number == other.number
            && wide == other.wide;
    }
};

// Reads `name` as `type` ('S', 'B', 'I', 'L') into a sentinel value.
Read Get(Keyloom* store, char type, const char* name)
{
    Read read;
    read.text = "\x01sentinel";
    read.number = 0x5a5a5a5a;
    read.wide = 0x5a5a5a5a5a5aL;
    read.flag = true;
    switch (type) {
    case 'S':
        read.ok = store->GetConfig(name, read.text);
        FUZZ_CHECK(read.ok || read.text == "\x01sentinel", "a failed string read changed the value");
        break;
    case 'B':
        read.ok = store->GetConfig(name, read.flag);
        break;
    case 'I':
        read.ok = store->GetConfig(name, read.number);
        FUZZ_CHECK(read.ok || read.number == 0x5a5a5a5a, "a failed int read changed the value");
        break;
    default:
        read.ok = store->GetConfig(name, read.wide);
        break;
    }
    return read;
}

// Whether a read of `type` shows the written value.
bool Shows(const Read& read, char setOp, const std::string& value)
{
    if (!read.ok) {
        return false;
    }
    switch (setOp) {
    case 's':
        return read.text == value;
    case 'b':
        return read.flag == (!value.empty() && (value[0] == '1' || value[0] == 't'));
    case 'i':
        return read.number == static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    default:
        return read.wide == std::strtol(value.c_str(), nullptr, 10);
    }
}

std::string Unescape(std::string text)
{
    // g_strcompress() reads up to the first NUL and warns about a lone
    // backslash before it.
    text.resize(std::strlen(text.c_str()));
    size_t backslashes = 0;
    while (backslashes < text.size() && text[text.size() - 1 - backslashes] == '\\') {
        ++backslashes;
    }
    if (backslashes % 2 == 1) {
        text.pop_back();
    }
    g_autofree gchar* plain = g_strcompress(text.c_str());
    return plain;
}

void RunOperation(Keyloom* store, const Files& files, LoadState& state, const std::string& line)
{
    const char op = line[0];
    if (op == 'r') {
        state = Reload(store, files);
        return;
    }
    const std::string::size_type tab = line.find('\t', 1);
    const std::string rawName = line.substr(1, tab == std::string::npos ? std::string::npos : tab - 1);
    const std::string rawValue = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    const std::string name = Unescape(rawName);
    const std::string value = Unescape(rawValue);
    const char* namePtr = rawName == "(null)" ? nullptr : name.c_str();

    if (std::strchr("SBIL", op) != nullptr) {
        const Read before = Get(store, op, namePtr);
        state = Reload(store, files);
        FUZZ_CHECK(Get(store, op, namePtr) == before, "a reload reads something else: memory and disk differ");
        return;
    }
    if (std::strchr("sbil", op) == nullptr) {
        return;
    }
    // The read that shows a write of this kind.
    const char readType = op == 's' ? 'S' : op == 'b' ? 'B' : op == 'i' ? 'I' : 'L';
    const auto settingsBefore = fuzz_support::ReadFile(files.settings);
    const auto frameworkBefore = fuzz_support::ReadFile(files.framework);
    const Read before = Get(store, readType, namePtr);

    switch (op) {
    case 's':
        store->SetConfig(namePtr, rawValue == "(null)" ? nullptr : value.c_str());
        break;
    case 'b':
        store->SetConfig(namePtr, !value.empty() && (value[0] == '1' || value[0] == 't'));
        break;
    case 'i':
        store->SetConfig(namePtr, static_cast<int>(std::strtol(value.c_str(), nullptr, 10)));
        break;
    default:
        store->SetConfig(namePtr, std::strtol(value.c_str(), nullptr, 10));
        break;
    }

    const bool settingsChanged = fuzz_support::ReadFile(files.settings) != settingsBefore;
    const bool frameworkChanged = fuzz_support::ReadFile(files.framework) != frameworkBefore;
    FUZZ_CHECK(!(settingsChanged && frameworkChanged), "one write changed both files");
    FUZZ_CHECK(!settingsChanged || state.settings, "a settings file that did not load was replaced");
    FUZZ_CHECK(!frameworkChanged || state.framework, "an fcitx file that did not load was replaced");
    FUZZ_CHECK(!settingsChanged || fuzz_support::KeyFileLoads(files.settings), "the written settings file is broken");
    FUZZ_CHECK(!frameworkChanged || fuzz_support::KeyFileLoads(files.framework), "the written fcitx file is broken");

    const Read after = Get(store, readType, namePtr);
    if (settingsChanged || frameworkChanged) {
        FUZZ_CHECK(Shows(after, op, value), "a write reached the disk but reads back differently");
    } else {
        FUZZ_CHECK(after == before, "a write that left the disk alone changed the value in memory");
    }
    state = Reload(store, files);
    FUZZ_CHECK(Get(store, readType, namePtr) == after, "after a write, memory and disk differ");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_support::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t flags = data[0];
    const Files files;
    fuzz_support::RemoveFile(files.settings);
    fuzz_support::RemoveFile(files.framework);
    if (!(flags & 1)) {
        fuzz_support::WriteFile(files.settings, kSettingsBase);
    }
    if (!(flags & 2)) {
        fuzz_support::WriteFile(files.framework, (flags & 4) ? kMalformed : kFrameworkBase);
    }

    Keyloom* store = Keyloom::GetInstance();
    LoadState state = Reload(store, files);

    std::istringstream lines(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::string line;
    for (int count = 0; count < 64 && std::getline(lines, line); ++count) {
        if (!line.empty()) {
            RunOperation(store, files, state, line);
        }
    }
    return 0;
}
