/*
 * Turns an error number of the parser into the fixed English text that libxml2 gives for it. It is
 * one switch without state: the number goes in, and a view of a string literal comes out. The
 * texts carry no line end and no "%s" place, so they need no formatting. Spelling, spacing and
 * quotes are part of the wording, down to the space before a colon in some of them.
 */
#include "libtarvex/engine/native/parse_errors.h"

namespace tvx::engine::native {

// The views point to literals, which last as long as the program, so a caller may keep one and has
// nothing to free. Nothing is allocated, so the text can be had even when memory is short.
std::string_view FatalMessage(int32_t number) noexcept {
  switch (number) {
    case err::kInvalidHexCharref:
      return "CharRef: invalid hexadecimal value";
    case err::kInvalidDecCharref:
      return "CharRef: invalid decimal value";
    case err::kInvalidCharref:
      return "CharRef: invalid value";
    case err::kInternalError:
      return "internal error";
    case err::kPerefAtEof:
      return "PEReference at end of document";
    case err::kPerefInProlog:
      return "PEReference in prolog";
    case err::kPerefInEpilog:
      return "PEReference in epilog";
    case err::kPerefNoName:
      return "PEReference: no name";
    case err::kPerefSemicolMissing:
      return "PEReference: expecting ';'";
    case err::kEntityLoop:
      return "Detected an entity reference loop";
    // This number and kEntityNotFinished share one text, so only the number tells a missing
    // opening quote from a missing closing one.
    case err::kEntityNotStarted:
      return "EntityValue: \" or ' expected";
    case err::kEntityPeInternal:
      return "PEReferences forbidden in internal subset";
    case err::kEntityNotFinished:
      return "EntityValue: \" or ' expected";
    case err::kAttributeNotStarted:
      return "AttValue: \" or ' expected";
    case err::kLtInAttribute:
      return "Unescaped '<' not allowed in attributes values";
    case err::kLiteralNotStarted:
      return "SystemLiteral \" or ' expected";
    case err::kLiteralNotFinished:
      return "Unfinished System or Public ID \" or ' expected";
    // XML allows this sequence in character data only as the end of a CDATA section.
    case err::kMisplacedCdataEnd:
      return "Sequence ']]>' not allowed in content";
    case err::kUriRequired:
      return "SYSTEM or PUBLIC, the URI is missing";
    case err::kPubidRequired:
      return "PUBLIC, the Public Identifier is missing";
    case err::kHyphenInComment:
      return "Comment must not contain '--' (double-hyphen)";
    // The text names a function of libxml2, xmlParsePI, as part of the wording.
    case err::kPiNotStarted:
      return "xmlParsePI : no target name";
    // XML reserves the target "xml" in any mix of upper and lower case, which the text itself does
    // not say.
    case err::kReservedXmlName:
      return "Invalid PI name";
    case err::kNotationNotStarted:
      return "NOTATION: Name expected here";
    case err::kNotationNotFinished:
      return "'>' required to close NOTATION declaration";
    case err::kValueRequired:
      return "Entity value required";
    case err::kUriFragment:
      return "Fragment not allowed";
    case err::kAttlistNotStarted:
      return "'(' required to start ATTLIST enumeration";
    case err::kNmtokenRequired:
      return "NmToken expected in ATTLIST enumeration";
    case err::kAttlistNotFinished:
      return "')' required to finish ATTLIST enumeration";
    case err::kMixedNotStarted:
      return "MixedContentDecl : '|' or ')*' expected";
    case err::kPcdataRequired:
      return "MixedContentDecl : '#PCDATA' expected";
    case err::kElemcontentNotStarted:
      return "ContentDecl : Name or '(' expected";
    case err::kElemcontentNotFinished:
      return "ContentDecl : ',' '|' or ')' expected";
    // In the internal subset XML allows parameter entity references between declarations but not
    // inside one.
    case err::kPerefInIntSubset:
      return "PEReference: forbidden within markup decl in internal subset";
    case err::kGtRequired:
      return "expected '>'";
    case err::kCondsecInvalid:
      return "XML conditional section '[' expected";
    case err::kExtSubsetNotFinished:
      return "Content error in the external subset";
    case err::kCondsecInvalidKeyword:
      return "conditional section INCLUDE or IGNORE keyword expected";
    case err::kCondsecNotFinished:
      return "XML conditional section not closed";
    case err::kXmldeclNotStarted:
      return "Text declaration '<?xml' required";
    case err::kXmldeclNotFinished:
      return "parsing XML declaration: '?>' expected";
    // The text declaration of an external entity has a version and an encoding but no standalone
    // part, unlike the XML declaration of a document.
    case err::kExtEntityStandalone:
      return "external parsed entities cannot be standalone";
    case err::kEntityrefSemicolMissing:
      return "EntityRef: expecting ';'";
    case err::kDoctypeNotFinished:
      return "DOCTYPE improperly terminated";
    case err::kLtslashRequired:
      return "EndTag: '</' not found";
    case err::kEqualRequired:
      return "expected '='";
    case err::kStringNotClosed:
      return "String not closed expecting \" or '";
    // The quotes stand in the opposite order to the text above, so the two cannot share a constant
    // for that part.
    case err::kStringNotStarted:
      return "String not started expecting ' or \"";
    case err::kEncodingName:
      return "Invalid XML encoding name";
    case err::kStandaloneValue:
      return "standalone accepts only 'yes' or 'no'";
    case err::kDocumentEmpty:
      return "Document is empty";
    // After the root element XML allows only comments, processing instructions and white space.
    case err::kDocumentEnd:
      return "Extra content at the end of the document";
    case err::kNotWellBalanced:
      return "chunk is not well balanced";
    case err::kExtraContent:
      return "extra content at the end of well balanced chunk";
    case err::kVersionMissing:
      return "Malformed declaration expecting version";
    case err::kNameTooLong:
      return "Name too long";
    // A number without a case gets this text rather than an empty one, so a new constant in err
    // needs its own case here to be told apart.
    default:
      return "Unregistered error message";
  }
}

}  // namespace tvx::engine::native
