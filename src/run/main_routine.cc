#include "run/main_routine.h"

#include <string>
#include <string_view>

#include "pad/pad_content.h"
#include "pad/pad_seed.h"
#include "run/copy_command_tail.h"
#include "run/size_argument.h"
#include "support/diagnostics.h"
#include "support/error_register.h"
#include "support/output_channel.h"
#include "support/report.h"
#include "support/system_calls.h"

namespace mkpad {

namespace {

constexpr std::string_view kPadFileName = "pad.txt";
constexpr ChannelNumber kPadChannel = 1;
// Channels take a record length for random access; an output channel
// ignores it, so this one only keeps the open call whole.
constexpr int32_t kRecordLength = 128;
constexpr std::string_view kReportFirstPart = "User specified ";
constexpr std::string_view kReportLastPart = " bytes written";
constexpr std::string_view kDefaultReport =
    "No command line size specified, default 1 meg written";
constexpr int32_t kSucceeded = 0;
constexpr int32_t kFailed = 1;

// The file is left untouched: nothing would be written to it.
int32_t ContentNotMade(ByteCount count) {
  ReportFailure(
      "cannot make a pad of " + std::to_string(count) + " bytes",
      count < 0 ? "the size is negative" : DescribeError(kOutOfMemory, 0));
  return kFailed;
}

// Opens "pad.txt", writes the content into it as it is made and closes it;
// false (after saying why) on the first failure. After a failed write the
// file is still closed, cut where the writing stopped.
bool WritePadFile(PadContent& content, ErrorRegisterScope& errors) {
  OpenOutputChannel(kPadChannel, kPadFileName, kRecordLength);
  if (errors.value() != 0) {
    ReportFailure("cannot open pad.txt", errors.value(), errors.system_error());
    return false;
  }
  WriteChannel(kPadChannel, content);
  if (errors.value() != 0) {
    const ErrorNumber error = errors.value();
    const win::DWORD system_error = errors.system_error();
    CloseChannel(kPadChannel);
    ReportFailure("cannot write pad.txt", error, system_error);
    return false;
  }
  CloseChannel(kPadChannel);
  if (errors.value() != 0) {
    ReportFailure("cannot close pad.txt", errors.value(),
                  errors.system_error());
    return false;
  }
  return true;
}

void WriteReport(uint32_t length, bool default_size_used,
                 const ErrorRegisterScope& errors) {
  if (default_size_used) {
    WriteStandardOutput(kDefaultReport);
  } else {
    const ByteString digits = DecimalText(length);
    const ByteString trimmed = TrimLeadingSpaces(digits.view());
    const ByteString head = JoinTexts(kReportFirstPart, trimmed.view());
    const ByteString line = JoinTexts(head.view(), kReportLastPart);
    // A part that got no memory is missing from the line: such a line would
    // report a wrong size, so none goes out.
    if (errors.value() != 0) return;
    WriteStandardOutput(line.view());
  }
  WriteLineEnd();
}

}  // namespace

// Start-up passes the four values every entry routine gets; this one needs
// none of them and reads its tail through CopyCommandTail.
int32_t MainRoutine(win::HINSTANCE /*instance*/, win::HINSTANCE /*previous*/,
                    const char* /*command_tail*/, int32_t /*show_value*/) {
  ErrorRegisterScope errors;
  const ByteString tail_text = CopyCommandTail();
  if (errors.value() != 0) {
    // Without the copy the size given would be taken for no size at all.
    ReportFailure("cannot read the size", errors.value(),
                  errors.system_error());
    return kFailed;
  }
  bool default_size_used = false;
  ByteCount byte_count = RoundToCount(NumberFromText(tail_text.view()));
  if (byte_count == 0) {
    byte_count = DefaultPadSize;
    default_size_used = true;
  }
  PadSeed = SeedFromTickCount(Sys().GetTickCount());

  // The content's memory is taken before the file is touched; its bytes are
  // made as the file takes them.
  PadContent content = MakePadContent(byte_count);
  if (content.empty()) return ContentNotMade(byte_count);
  if (!WritePadFile(content, errors)) return kFailed;

  // Only now is the success line true: the file is complete and closed.
  WriteReport(content.size(), default_size_used, errors);
  if (errors.value() != 0) {
    ReportFailure("cannot write the report to standard output", errors.value(),
                  errors.system_error());
    return kFailed;
  }
  return kSucceeded;
}

}  // namespace mkpad
