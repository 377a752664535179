// The text table: all 366 texts, the quoted ones exact, amounts in the form
// of their language, and each column in its own language.

#include <SDL_ttf.h>

#include <regex>
#include <set>

#include "headless_game.h"
#include "world/program.h"

namespace {

// One number stands for the same message in both columns, so a row pins the English and the Czech
// wording together.
struct Quoted {
    int number;
    const char* english;
    const char* czech;
};

const Quoted kQuoted[] = {
    {6, "Your inventory is full!", "Inventář je plný!"},
    {32, "Your inventory is full!", "Inventář je plný!"},
    {48, "Money", "Peníze"},
    {136, "I'm on it!", "Jdu na to!"},
    {138, "Sounds", "Zvuky"},
    {139, "Vibrations", "Vibrace"},
    {140, "Pop-up messages", "Vyskakovací hlášky"},
    {145, "Language", "Jazyk"},
    {146, "English", "Čeština"},
    {147, "Skip", "Přeskočit"},
    {148, "Next", "Další"},
    {164, "A new version has came out. Do you want to download it?", "Vyšla nová verze. Přejete si ji stáhnout?"},
    {165, "Right endings", "Úspěšné konce"},
    {166, "Blind alleys", "Slepé uličky"},
    {167, "Busted", "Zadržen policií"},
    {168, "Player's death", "Úmrtí hráče"},
    {169, "Your kills", "Tvoje vraždy"},
    {170, "All kills", "Všechny vraždy"},
    {177, "You've uploaded number of your kills on the server.", "Nahrál jsi svůj počet vražd na server."},
    {178, "Upload failed. Check your internet connection and try again.",
     "Nahrávání se nezdařilo. Zkontroluj připojení k internetu a opakuj akci."},
    {181, "Do you really want to quit the game?", "Opravdu chceš ukončit hru?"},
    {182, "You can add posts now. You do that by re-clicking the facebook icon.",
     "Nyní můžeš přidávat příspěvky. Uděláš to opětovným kliknutí na ikonu facebooku."},
    {183, "Processing...", "Zpracovává se..."},
};

// The amounts each message names, as the game really uses them.
const std::pair<int, const char*> kAmounts[] = {
    {5, "5 000 000"}, {34, "360"},     {35, "12"},      {36, "12"},      {37, "500"},     {38, "500"},
    {49, "360"},      {56, "500"},     {58, "500"},     {59, "5 000"},   {60, "5 000"},   {61, "5 000"},
    {62, "13 000"},   {63, "13 000"},  {64, "13 000"},  {68, "13 000"},  {82, "15 000"},  {83, "6 000"},
    {85, "6 000"},    {86, "13 000"},  {88, "13 000"},  {89, "500 000"}, {91, "500 000"}, {118, "5 000 000"},
    {127, "6 000"},
};

// The font test decodes these by hand as two-byte UTF-8, so an entry must be a single accented
// letter. A plain ASCII letter has only one byte and would decode to a wrong code point.
const char* const kCzechLetters[] = {"á", "č", "ď", "é", "ě", "í", "ň", "ó", "ř", "š", "ť", "ú", "ů", "ý", "ž",
                                     "Á", "Č", "Ď", "É", "Ě", "Í", "Ň", "Ó", "Ř", "Š", "Ť", "Ú", "Ů", "Ý", "Ž"};

// Ten positions that the language test passes over: 46, 122, 141 to 144 and 160 to 163. The other
// tests still read them.
bool isReserved(int n) { return n == 46 || n == 122 || (n >= 141 && n <= 144) || (n >= 160 && n <= 163); }

struct TextTableTest : ::testing::Test {
    // Googletest builds a new fixture for each test, so the file is read again each time and no
    // test sees another's table.
    void SetUp() override { table.scrNactiJazyky(testing_support::assetsDir() / "texts.tsv"); }
    const std::string& en(int n) const { return table.hlaska().at(static_cast<size_t>(n)); }
    // The Czech half follows the 183 English texts in one list: cs(1) is entry 184 and cs(183) is
    // entry 366. An index past the end makes at() throw.
    const std::string& cs(int n) const { return table.hlaska().at(static_cast<size_t>(183 + n)); }
    core::TextTable table;
};

}  // namespace

TEST_F(TextTableTest, EveryPositionIsFilledWithoutLineBreaksAndQuotedTextsAreExact) {
    // Twice 183 texts plus entry 0, which en() and cs() do not reach for numbers from 1. It is an
    // ASSERT because the loops below index up to 366.
    ASSERT_EQ(table.hlaska().size(), 367u);
    for (int n = 1; n <= 183; ++n) {
        // Numbers 149 to 154 must be blank in both columns, and every other number must have text
        // in both. A text missing in one language therefore fails here.
        bool empty = n >= 149 && n <= 154;
        EXPECT_EQ(en(n).empty(), empty) << n;
        EXPECT_EQ(cs(n).empty(), empty) << n;
        for (const std::string* t : {&en(n), &cs(n)}) {
            EXPECT_EQ(t->find_first_of("\r\n\t"), std::string::npos) << n;
            // size() counts bytes, so an accented Czech letter uses up two of the 420.
            EXPECT_LE(t->size(), 420u) << n;  // keeps the message box on the screen
        }
    }
    for (const Quoted& q : kQuoted) {
        EXPECT_EQ(en(q.number), q.english) << q.number;
        EXPECT_EQ(cs(q.number), q.czech) << q.number;
    }
    // Compares the two positions with each other, so they must stay alike even if the quoted
    // wording is changed.
    EXPECT_EQ(en(6), en(32));
    EXPECT_EQ(cs(6), cs(32));
}

TEST_F(TextTableTest, AmountsAreTheGamesPricesInEachLanguagesForm) {
    // Collects the numbers that may name a price, for the reverse check in the second loop.
    std::set<int> withAmount;
    for (auto [n, amount] : kAmounts) {
        withAmount.insert(n);
        // The table holds bare amounts and the currency is added here: text 59 must contain "5
        // 000,- CZK" in English and "5 000,- Kč" in Czech. The spaces between thousands must match
        // too.
        EXPECT_NE(en(n).find(std::string(amount) + ",- CZK"), std::string::npos) << n << ": " << en(n);
        EXPECT_NE(cs(n).find(std::string(amount) + ",- Kč"), std::string::npos) << n << ": " << cs(n);
    }
    for (int n = 1; n <= 183; ++n) {
        EXPECT_EQ(cs(n).find("CZK"), std::string::npos) << n;
        EXPECT_EQ(en(n).find(",- Kč"), std::string::npos) << n;
        // A price in an English text that kAmounts does not list fails, so a new priced message
        // needs its own row there.
        if (!withAmount.count(n)) {
            EXPECT_EQ(en(n).find(",- CZK"), std::string::npos) << n << ": " << en(n);
        }
    }
}

TEST_F(TextTableTest, EachColumnIsWrittenInItsOwnLanguage) {
    // English words that never appear in Czech prose, and the other way round.
    const std::regex english(R"(\b(the|and|you|your|with|what|this|that|is|are)\b)", std::regex::icase);
    // Word edges are spelled out as spaces, punctuation or the ends of the text, because \b works
    // on single chars and an accented letter is two bytes in UTF-8. Without icase, a capitalised
    // "Je" does not match.
    const std::regex czech(R"((^|[ ,.!?])(je|jsi|už|jako|ale|že|jsem|není|tady)([ ,.!?]|$))");
    const std::set<std::string> names = {"Šmelina"};  // a Czech name may stand in English text
    for (int n = 1; n <= 183; ++n) {
        // A text that is the same in both columns cannot be told apart by language, so it is left
        // out along with the reserved positions.
        if (isReserved(n) || cs(n) == en(n)) continue;
        EXPECT_FALSE(std::regex_search(cs(n), english)) << n << " (cs): " << cs(n);
        EXPECT_FALSE(std::regex_search(en(n), czech)) << n << " (en): " << en(n);
        // Names are cut from a copy, so the Š of "Šmelina" does not count as a stray Czech letter.
        // The inner loop searches again after each erase until no occurrence is left.
        std::string englishWithoutNames = en(n);
        for (const auto& name : names)
            for (size_t at; (at = englishWithoutNames.find(name)) != std::string::npos;)
                englishWithoutNames.erase(at, name.size());
        for (const char* letter : kCzechLetters)
            EXPECT_EQ(englishWithoutNames.find(letter), std::string::npos) << n << " (en): " << en(n);
    }
}

TEST(Fonts, EveryFontDrawsEveryCzechLetter) {
    ASSERT_EQ(TTF_Init(), 0);
    for (const auto& spec : world::Program::fonts()) {
        TTF_Font* font = TTF_OpenFont((testing_support::assetsDir() / "fonts" / spec.file).c_str(), spec.size);
        // Stops the test at once, since the glyph check below needs an open font.
        ASSERT_NE(font, nullptr) << spec.name;
        for (const char* letter : kCzechLetters) {
            // Each letter is one code point of two UTF-8 bytes.
            Uint32 cp = ((static_cast<unsigned char>(letter[0]) & 0x1F) << 6) |
                        (static_cast<unsigned char>(letter[1]) & 0x3F);
            // For "á" the bytes C3 A1 give (3 << 6) | 0x21 = 0xE1, its Unicode code point. The
            // call returns 0 when the font has no glyph for it.
            EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << spec.name << " lacks " << letter;
        }
        TTF_CloseFont(font);
    }
    TTF_Quit();
}
