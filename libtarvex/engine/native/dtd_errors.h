// The libxml2 error numbers that the document type's checks report (the
// parse error code is 0xC00CE000 plus the number), named as in libxml2's
// xmlerror.h.
#pragma once

namespace tvx::engine::native {

// Numbering starts at 1 because DtdError uses code 0 for no error. The subset loop also reports
// this number when a pass makes no progress.
inline constexpr int kErrInternal = 1;
inline constexpr int kErrInvalidHexCharRef = 6;
inline constexpr int kErrInvalidDecCharRef = 7;
inline constexpr int kErrInvalidCharRef = 8;
// Shared by bytes that are no UTF-8, characters XML does not allow, and character references that
// name such a character or lie out of bounds.
inline constexpr int kErrInvalidChar = 9;
inline constexpr int kErrPERefInIntSubset = 21;
inline constexpr int kErrEntityRefNoName = 22;
inline constexpr int kErrEntityRefSemicolonMissing = 23;
inline constexpr int kErrPERefNoName = 24;
// For references read by ParseParameterReference; inside an entity value the same mistake gives
// kErrEntityRefSemicolonMissing, and a missing name gives kErrNameRequired instead of
// kErrPERefNoName.
inline constexpr int kErrPERefSemicolonMissing = 25;
inline constexpr int kErrUndeclaredEntity = 26;
inline constexpr int kErrUnparsedEntity = 28;
inline constexpr int kErrEntityIsExternal = 29;
inline constexpr int kErrEntityIsParameter = 30;
inline constexpr int kErrEntityNotStarted = 36;
// Covers an unclosed value, a value that is too long and a declaration without its '>'.
inline constexpr int kErrEntityNotFinished = 37;
inline constexpr int kErrLtInAttribute = 38;
inline constexpr int kErrAttributeNotStarted = 39;
inline constexpr int kErrAttributeNotFinished = 40;
inline constexpr int kErrLiteralNotStarted = 43;
inline constexpr int kErrLiteralNotFinished = 44;
inline constexpr int kErrCommentNotFinished = 45;
inline constexpr int kErrPINotStarted = 46;
inline constexpr int kErrPINotFinished = 47;
inline constexpr int kErrNotationNotStarted = 48;
inline constexpr int kErrNotationNotFinished = 49;
inline constexpr int kErrAttlistNotStarted = 50;
inline constexpr int kErrAttlistNotFinished = 51;
inline constexpr int kErrMixedNotStarted = 52;
inline constexpr int kErrElemContentNotStarted = 54;
inline constexpr int kErrElemContentNotFinished = 55;
inline constexpr int kErrDoctypeNotFinished = 61;
inline constexpr int kErrReservedXmlName = 64;
inline constexpr int kErrSpaceRequired = 65;
inline constexpr int kErrSeparatorRequired = 66;
inline constexpr int kErrNmtokenRequired = 67;
inline constexpr int kErrNameRequired = 68;
inline constexpr int kErrPCDataRequired = 69;
inline constexpr int kErrUriRequired = 70;
inline constexpr int kErrPubidRequired = 71;
inline constexpr int kErrGtRequired = 73;
inline constexpr int kErrHyphenInComment = 80;
inline constexpr int kErrValueRequired = 84;
inline constexpr int kErrEntityCharError = 87;
inline constexpr int kErrEntityPEInternal = 88;
// Reported for nesting past the depth limit and also for replacement text that has grown too
// large, so there need not be a real loop.
inline constexpr int kErrEntityLoop = 89;
inline constexpr int kErrEntityBoundary = 90;
inline constexpr int kErrUriFragment = 92;
inline constexpr int kErrEntityProcessing = 104;
inline constexpr int kErrNotationProcessing = 105;
// Also used for name tokens and for public and system literals.
inline constexpr int kErrNameTooLong = 110;
// 205 is 0xCD, so the parse error code is 0xC00CE0CD.
inline constexpr int kErrNsColon = 205;

}  // namespace tvx::engine::native
