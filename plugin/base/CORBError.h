// The framework's error exception and the module's error codes.
#pragma once

#include <cstdint>

// Thrown by framework code with a 32-bit error code; the routine dispatch and NewPlugIn turn it
// back into that code. Nothing but a code ever crosses back to the host.
class CORBError {
public:
    explicit CORBError(int32_t code) : fCode(code) {}
    int32_t Code() const { return fCode; }

private:
    int32_t fCode;
};

namespace err {
constexpr int32_t kNoErr = 0;
constexpr int32_t kNotEffectType = -77;     // not an effect type, or wrong process kind
constexpr int32_t kReserved = -7000;        // reserved operation
constexpr int32_t kNoProcessGroup = -7003;  // no process group created
constexpr int32_t kInfoC = -7026;           // the plug-in's third information query (not answered)
constexpr int32_t kMissing = -7053;         // required object or resource missing
constexpr int32_t kNoSpecMatch = -7055;     // no plug-in specification matches
constexpr int32_t kLockVersion = -7060;     // lock service version 0 or less
constexpr int32_t kNoLock = -7075;          // no plug-in lock created
constexpr int32_t kInputInUse = -7100;      // port and format refusals
constexpr int32_t kOutputInUse = -7101;
constexpr int32_t kViewQueryDefault = -7102;
constexpr int32_t kFormatPort = -7103;
constexpr int32_t kBadFormat = -7104;
constexpr int32_t kPortRange = -7106;
constexpr int32_t kNotConnected = -7107;
constexpr int32_t kStemInfo = -7110;
constexpr int32_t kNoSuchType = -7125;
constexpr int32_t kNoSuchProcess = -7126;
constexpr int32_t kOptionA = -7152;
constexpr int32_t kOptionB = -7153;
constexpr int32_t kInputCountFixed = kOptionA;   // the plug-in refuses to change its input-port count
constexpr int32_t kOutputCountFixed = kOptionB;  // ... its output-port count
constexpr int32_t kChunk = -7157;                // chunk not served or from another product
constexpr int32_t kNoHostCallback = -7175;
constexpr int32_t kNoParamBlock = -7176;
constexpr int32_t kNoSuchControl = -7300;
constexpr int32_t kControlExtension = -7304;
constexpr int32_t kMalformed = -7400;    // malformed text (view descriptions)
constexpr int32_t kUnexpected = -7401;   // unexpected exception or malformed input
constexpr int32_t kOutOfMemory = -9006;  // out of memory at the routine boundary
constexpr int32_t kUnknownSelector = -9007;
constexpr int32_t kUnsupported = kUnknownSelector;  // an operation the object does not support
constexpr int32_t kNullOut = -9013;
constexpr int32_t kNoPort = kNullOut;                  // a port that cannot be made
constexpr int32_t kNoPlugInType = -9060;               // no plug-in type, or a custom data block of length 0
constexpr int32_t kNoInterface = int32_t(0x80004002);  // E_NOINTERFACE
}  // namespace err
