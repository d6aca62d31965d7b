/*
 * Holds a fixed table of accepted engine differences and turns a row of it into a result entry. A
 * comparison passes a Known value and its own detail text to Accepted, which looks the row up
 * through Describe and returns a Difference filed under the row's name. The value's position in
 * the enum is the only link to the table, so both must keep the same order.
 */
#include "tests/differential/known_differences.h"

namespace tvx::differential {
namespace {

// The rows follow the order of the enumerators in Known: kNumberDigits is 0 and takes the first
// row, kMinusSignAsNumber is 7 and takes the last. A new enumerator needs its row at the same
// position, or later kinds are reported under the wrong name.
const KnownDifference kKnown[] = {
    {"known: number in XPath 1.0's digits",
     "an XPath number that is not an integer, as a string",
     "writes 15 significant digits, or an exponent when the number is large or small",
     "XPath 1.0 asks for as many digits as tell the number apart from every other, and never an exponent"},
    {"known: empty attribute value without a text child",
     "an attribute loaded with an empty value (a=\"\")",
     "the libxml2 engine lists the empty text node libxml2 makes as the attribute's child",
     "engine.h: an attribute with an empty value has no text child, as one set to \"\" by an edit has none"},
    {"known: namespace node of an undeclared default namespace",
     "an element in the scope of xmlns=\"\" (the default namespace undeclared)",
     "gives the element a namespace node with an empty URI (namespace::*)",
     "XPath 1.0: xmlns=\"\" undeclares the default namespace, and no namespace node stands for it"},
    {"known: unclosed function call",
     "an XPath expression that ends inside a function call's argument list, such as \"foo(\"",
     "reads the call as closed at the end of the expression and evaluates it",
     "the expression is not XPath: it is refused as invalid at its end"},
    {"known: conversion failure's bytes past the input",
     "a conversion failure within four bytes of the input's end",
     "shows four bytes from its buffer: its terminator and whatever memory follows it",
     "the bytes past the input are no part of it (and not defined); the native engine shows 0x00 for each"},
    {"known: SAX failure for a validity fault the load accepts",
     "a document type with a validity fault (an attribute default that does not match its type, an element "
     "declared twice, a token listed twice, a parameter entity not declared where an external subset may declare it)",
     "the libxml2 engine's SAX reader fails on the error libxml2's declaration handlers report",
     "the library does not validate: the load of the same bytes succeeds, and the SAX pass must agree with it"},
    {"known: notation declarations in hash order",
     "a document type with two or more notation declarations",
     "writes the notations first, in the order of its hash table, which changes from run to run",
     "a document's bytes do not depend on a hash table: the native engine writes them in the document's order"},
    {"known: a minus sign alone as a number",
     "an XPath string that is a minus sign alone (white space around it allowed) converted to a number",
     "reads it as -0",
     "XPath 1.0: a string that is no Number converts to NaN, and \"-\" has no digits"},
};

}  // namespace

// The reference points into a constant of static lifetime, so callers may keep it.
const KnownDifference& Describe(Known which) { return kKnown[static_cast<int>(which)]; }

// The final true marks the difference as accepted; comparisons that build a Difference from a
// category and a detail alone leave that member at its default.
Difference Accepted(Known which, std::string detail) {
  return {Describe(which).name, std::move(detail), true};
}

}  // namespace tvx::differential
