/*
 * Checks how command-line arguments become an Options value, a help or version message, or a
 * ToolError. Each test goes through Parse, which supplies the program name and calls
 * ParseCommandLine. Successful parses are compared field by field, including the defaults.
 * Rejected ones are listed in a table of arguments and expected message starts. No test reads a
 * catalog or query file; just the stored names are compared.
 */
#include "shared/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/tool_error.h"

namespace palette_search {
namespace {

// Takes the vector by value, so inserting the program name at the front leaves the caller's list,
// such as a row of the error table, unchanged. The parser expects that name at index 0, as in
// main.
ParsedCommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "palette-search");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(OptionsTest, DefaultsForAPlainQuery) {
  const Options options = Parse({"add"}).options;
  EXPECT_EQ(options.query, "add");
  // The query file and catalog are tested as absent, which is distinct from being set to an empty
  // name.
  EXPECT_FALSE(options.queryXmlFile);
  EXPECT_EQ(options.shape.kind, typs::ResultKind::kControlAndFunction);
  EXPECT_EQ(options.maxHits, 20u);
  EXPECT_FALSE(options.async);
  EXPECT_EQ(options.batchSize, 10u);
  EXPECT_FALSE(options.shape.includeDuplicates);
  EXPECT_FALSE(options.catalogFile);
  EXPECT_EQ(options.format, OutputFormat::kText);
}

TEST(OptionsTest, ReadsEveryOption) {
  // Mixes both ways of giving a value, "--max N" and "--batch=3". The "--" ends the options, so
  // "-x" becomes the query instead of an unknown option.
  const Options options =
      Parse({"--kind", "function", "--max", "4294967295", "--batch=3", "--catalog", "c.txt",
             "--format", "json", "--duplicates", "--", "-x"})
          .options;
  EXPECT_EQ(options.query, "-x");
  EXPECT_EQ(options.shape.kind, typs::ResultKind::kFunction);
  // 4294967295 is 2^32 - 1, the largest value accepted; the error table below refuses the next
  // number up.
  EXPECT_EQ(options.maxHits, 4294967295u);
  EXPECT_TRUE(options.async);  // --batch implies it
  EXPECT_EQ(options.batchSize, 3u);
  EXPECT_EQ(options.catalogFile, "c.txt");
  EXPECT_EQ(options.format, OutputFormat::kJson);
  EXPECT_TRUE(options.shape.includeDuplicates);

  // Needs a second parse because --query-xml excludes a QUERY. It also shows that --async alone
  // keeps the default batch size, and that 0 is a valid --max although --batch refuses it.
  const Options fromFile =
      Parse({"--query-xml", "q.xml", "--async", "--max", "0", "--format", "xml"}).options;
  EXPECT_FALSE(fromFile.query);
  EXPECT_EQ(fromFile.queryXmlFile, "q.xml");
  EXPECT_TRUE(fromFile.async);
  EXPECT_EQ(fromFile.batchSize, 10u);
  EXPECT_EQ(fromFile.maxHits, 0u);
  EXPECT_EQ(fromFile.format, OutputFormat::kXml);
}

TEST(OptionsTest, HostOptionsAndStandardInput) {
  // A lone "-" after --catalog is stored as it stands; it is not mistaken for an option or a
  // missing value.
  const Options flags =
      Parse({"--keywords", "--whole-words", "--all-categories", "--catalog", "-", "add"}).options;
  EXPECT_TRUE(flags.shape.matchKeywords);
  EXPECT_TRUE(flags.shape.wholeWords);
  EXPECT_TRUE(flags.shape.allCategories);
  EXPECT_EQ(flags.catalogFile, "-");
  const Options none = Parse({"add"}).options;
  EXPECT_FALSE(none.shape.matchKeywords || none.shape.wholeWords || none.shape.allCategories);
  EXPECT_EQ(Parse({"--query-xml", "-"}).options.queryXmlFile, "-");
  // A value that starts with '-' is a value: "-" and numbers, which are then checked.
  EXPECT_EQ(Parse({"--query-xml=-"}).options.queryXmlFile, "-");
  // After "--" the same "-" is an ordinary search term and no longer an input name.
  EXPECT_EQ(Parse({"--", "-"}).options.query, "-");
}

TEST(OptionsTest, LastValueOfARepeatedOptionWins) {
  EXPECT_EQ(Parse({"--max", "1", "--max", "7", "a"}).options.maxHits, 7u);
}

TEST(OptionsTest, HelpAndVersionAreMessages) {
  // Neither command line needs a valid search: --help comes without a QUERY and still returns a
  // message instead of raising the usage error for a missing one.
  const auto help = Parse({"--help"});
  ASSERT_TRUE(help.message);
  EXPECT_NE(help.message->text.find("Usage: palette-search"), std::string::npos);
  const auto version = Parse({"--version", "ignored"});
  ASSERT_TRUE(version.message);
  EXPECT_EQ(version.message->text.rfind("palette-search ", 0), 0u);
}

TEST(OptionsTest, UsageErrorsAreOneSentence) {
  // The start field is a prefix, so a row pins down as much of the message as it spells out. Some
  // rows come in telling pairs: "--max --format" lacks a value, because an option name is not
  // taken as one, yet "--max -1" has a value that then fails the number check. In "-hz" the
  // letters are read one by one, and the unknown z wins over the help that h would give.
  const struct {
    std::vector<const char*> args;
    const char* start;
  } cases[] = {
      {{}, "no search given"},
      {{"a", "--query-xml", "q.xml"}, "QUERY and --query-xml cannot be used together"},
      {{"--bogus", "a"},
       "unknown option '--bogus'; a search term that starts with '-' goes "
       "after '--', as in 'palette-search -- --bogus'"},
      {{"add", "-q", "3"}, "unknown option '-q' (did you mean '--query-xml'?)"},
      {{"add", "--maxx", "3"}, "unknown option '--maxx' (did you mean '--max'?)"},
      {{"add", "--cat=x"}, "unknown option '--cat' (did you mean '--catalog'?)"},
      {{"add", "-hz"}, "unknown option '-z'"},
      {{"-x"}, "unknown option '-x'; a search term"},
      {{"a", "b"}, "more than one QUERY given"},
      {{"--", "-a", "-b"}, "more than one QUERY given"},
      {{"add", "--max", "--format", "json"}, "--max needs a value"},
      {{"add", "--catalog", "-h"}, "--catalog needs a value"},
      {{"--query-xml", "q.xml", "--keywords"}, "--keywords applies only to QUERY"},
      {{"--query-xml", "q.xml", "--whole-words"}, "--whole-words applies only to QUERY"},
      {{"--query-xml", "q.xml", "--all-categories"}, "--all-categories applies only to QUERY"},
      {{"--query-xml", "-", "--catalog", "-"}, "--query-xml and --catalog cannot both read"},
      {{"--max", "-1", "a"}, "--max takes a whole number"},
      {{"--max", "0x10", "a"}, "--max takes a whole number"},
      {{"--max", "4294967296", "a"}, "--max takes a whole number"},
      {{"--max", "", "a"}, "--max takes a whole number"},
      {{"--max", " 5", "a"}, "--max takes a whole number"},
      {{"--batch", "0", "a"}, "--batch takes a whole number from 1 to 4294967295, not '0'"},
      {{"--batch", "4294967296", "a"},
       "--batch takes a whole number from 1 to 4294967295, not '4294967296'"},
      {{"--batch", "-1", "a"}, "--batch takes a whole number from 1 to 4294967295, not '-1'"},
      // A leading zero could be meant as octal; whatever the length, it is refused as such.
      {{"--max", "010", "a"},
       "--max takes a whole number from 0 to 4294967295, not '010' (a leading zero"},
      {{"--max", "00000000001", "a"},
       "--max takes a whole number from 0 to 4294967295, not '00000000001' (a leading zero"},
      {{"--batch", "07", "a"}, "--batch takes a whole number from 1 to 4294967295, not '07' (a"},
      {{"--max", "99999999999999999999999", "a"},
       "--max takes a whole number from 0 to 4294967295, not '99999999999999999999999'"},
      {{"--format", "bogus", "a"}, "--format takes text, xml, json or title, not 'bogus'"},
      {{"--kind", "Control", "a"}, "--kind takes control, function or all"},
      {{"--query-xml", "q.xml", "--kind", "control"}, "--kind applies only to QUERY"},
      {{"--query-xml", "q.xml", "--duplicates"}, "--duplicates applies only to QUERY"},
      {{"a", "--max"}, "--max needs a value; run 'palette-search --help' for the usage"},
      {{"--format"}, "--format needs a value"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      // Reached when parsing did not throw. ADD_FAILURE records the failure without leaving the
      // test, so the remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.start;
    } catch (const ToolError& error) {
      const std::string message = error.what();
      // Usage mistakes have their own exit code, which lets a calling script tell them from
      // failures such as an unreadable file.
      EXPECT_EQ(error.exitCode(), kExitUsage) << message;
      EXPECT_EQ(message.rfind(c.start, 0), 0u) << message;
      // Together with the next check this enforces the single sentence: no line break, and no full
      // stop followed by a space. A new message that breaks either rule fails here.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_EQ(message.find(". "), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace palette_search
