// The string and array toolkit: dynamic strings, text functions, decimal digit strings,
// string lists, 32-bit integer arrays, the fatal error report, and the one allocation
// routine that the toolkit and both engines go through.
//
// Conventions kept by every routine here:
//   - A dynamic string is a char* variable holding null (the absent string) or a heap block
//     with a NUL-terminated text. Routines that change one take the variable's address,
//     may move the block, and store the new pointer back. Texts are at most 32,767 bytes.
//   - A string list is a char** variable: null, or count+1 pointers whose element 0 points
//     at a 12-byte header "INI*<count, 5 wide>" and whose elements 1..count are owned
//     dynamic strings (or null). At most 99,999 elements.
//   - An integer array is an int32_t* variable: null, or count+1 values with the count in
//     element 0.
//   - An allocation failure is reported through SysError with code 8 and the routine then
//     returns without writing into the block it did not get.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Allocation (memory.cpp) ------------------------------------------------------------
// Every heap block of the toolkit and the engines comes from here, so that tests can make
// one chosen allocation fail and check that the failure is reported and survived. The
// routines do not report: their callers do, with their own tag.
void* mem_alloc(size_t n);              // uninitialised block (n 0 counts as 1), or null
void* mem_calloc(size_t n);             // zero-filled block (n 0 counts as 1), or null
void* mem_realloc(void* p, size_t n);   // as realloc; on failure p is left untouched
void mem_free(void* p);                 // as free: null is allowed
void mem_fail_at(long n);               // test switch: the n-th allocation from now fails; 0 disarms
long mem_failures();                    // allocations refused by the switch since start

// ---- Fatal error report (syserror.cpp) --------------------------------------------------
// SysError beeps, shows its text (or "Out of memory" for code 8) in a box captioned
// "System", asks the application to end, and returns. The display and the way the request
// to end is delivered belong to the front end, which installs them here.
typedef void (*SysError_display)(const char* text, int code);  // caller's text (CP1251) and code
typedef void (*SysError_end_request)(void);

// Shows the report through the installed display (standard error until one is installed;
// null text shows as empty), marks that the application should end and calls the end
// request if one is installed. Returns to the caller, which goes on.
void SysError(const char* text, int code);
// A report about a failed call of the file system: as SysError, and the edges show the
// system's reason for err (an errno value) after the text.
void SysError_with_reason(const char* text, int code, int err);
// A report that names what it is about (a file, a field, an index): as SysError with the
// name joined after the text. A null name adds nothing; when the joined text cannot be had,
// the text alone is shown.
void SysError_named(const char* text, const char* name, int code);
// As SysError_named, and the edges show the system's reason for err after it (as
// SysError_with_reason; err 0 shows none).
void SysError_named_with_reason(const char* text, const char* name, int code, int err);
// The system's reason of the report being shown (strerror text), null when it has none.
const char* SysError_reason(void);
const char* SysError_shown_text(const char* text, int code);  // what the box shows
// Installs a display; null puts back the console display. Returns the one it replaces.
SysError_display SysError_set_display(SysError_display display);
// Installs the end request (null: none). Returns the one it replaces.
SysError_end_request SysError_set_end_request(SysError_end_request end);
int SysError_end_requested(void);       // 1 once any report asked the application to end
void SysError_clear_end_request(void);  // for front ends that keep running (tests)

// ---- Dynamic strings (dynstr.cpp) -------------------------------------------------------
// Every routine below that takes a variable builds the new text in a fresh block, so its
// sources may lie in the variable's own block, and returns the variable's new text. After
// an allocation failure (reported) the variable is freed and null and the result is null.
// A null source text reads as the empty text.

// *s becomes a copy of t.
char* STRCPY(char** s, const char* t);
// *s becomes n copies of c (n below 0: none).
char* STRSIM(char** s, short n, char c);
// A new zero-filled block with room for n characters and a NUL, owned by the caller; null
// after a reported allocation failure.
char* STRNEW(short n);
// *s becomes a followed by b.
char* STRJOIN(char** s, const char* a, const char* b);
// Appends t to *s (a null *s is the empty text).
char* STRCAT(char** s, const char* t);
// *s becomes t1 followed by every text of the list, which ends with a null. A failure on
// the way leaves *s null, never a text with a piece missing.
char* STRSET(char** s, const char* t1, ...) __attribute__((sentinel));
// Appends every text of the list, which ends with a null, to *s; failures as STRSET.
char* STRADD(char** s, ...) __attribute__((sentinel));
// Frees *s and sets it to null; a null *s is left as it is.
void STRFREE(char** s);
// STRFREE on each variable of the list, which ends with a null.
void STRFREEN(char** s, ...) __attribute__((sentinel));
// Fills the caller's buffer b with n copies of c and a NUL (n below 0: none); returns b.
// Nothing is allocated: b must have room for n + 1 bytes.
char* STRFILL(char* b, int n, char c);
// Pads *s on the left with c to w characters; a longer text is kept whole, and a null *s
// becomes a text of its own.
char* PADL(char** s, int w, char c);
// Pads *s on the right with c to exactly w characters, cutting a longer text.
char* PADR(char** s, int w, char c);
// *s becomes the n characters of t from position p (from 1), fewer at t's end; n 0 takes
// the rest of t. The block always has room for n characters. A p outside t gives "".
char* SUBSTR(const char* t, char** s, int p, int n);
// *s becomes the characters of t from position p (from 1) up to the first d or the end of
// t. A p outside t gives "".
char* SUBSTRTO(const char* t, char** s, int p, char d);

// ---- Text functions (textfn.cpp) --------------------------------------------------------
// Cuts trailing blanks, carriage returns and line feeds off t in place; returns t.
char* RTRIM(char* t);
// RTRIM, then cuts the leading blanks, in place; returns t.
char* ALLTRIM(char* t);
// 1 when t holds nothing but blanks, '0' and '.' (the empty text included), else 0.
int EMPTY(const char* t);
// The decimal number at the start of t: blanks and signs before it are skipped, any '-'
// among them makes it negative; digits stop at the first other character. Overflow wraps.
int32_t STRVAL(const char* t);
// Normalises a number text in place: after an optional leading '-', drops leading '0',
// '+' and blanks, and when a '.' is present, trailing '0's and then a trailing '.'. Zero
// becomes the empty text.
void STRNORM(char* t);
// *s becomes the decimal text of v padded on the left with c to w characters (never cut;
// 0 gives no digits, as STRNORM makes it). Null after a reported allocation failure.
char* STRNUM(uint32_t v, char** s, int w, char c);
// The upper case of c: ASCII letters and the CP866 Cyrillic letters; any other byte as it is.
char CHRUPPER(char c);
// CHRUPPER on every character of t, in place; returns t.
char* STRUPPER(char* t);
// Compares a and b ignoring case (CHRUPPER) and trailing blanks: -1, 0 or 1. Beyond the
// common part, bytes compare as signed values, so CP866 letters sort below ASCII.
int STRCOMP(const char* a, const char* b);
// Position (from 1) of the first occurrence of p in t, case ignored, that starts after
// the first i characters of t; 0 when there is none or p is empty.
int STRAT(const char* t, const char* p, int i);
// 1 when path (which may hold wildcards) names at least one ordinary, visible file; 0 for
// directories, special files, names starting with '.', or nothing found.
int FILEEXIST(const char* path);

// ---- Decimal digit strings (digits.cpp) -------------------------------------------------
// A number text is any text: the characters before its first digit or point are skipped
// (a '-' among them makes it negative), the run of digits and points after them is its
// magnitude, the rest is ignored. szminus and summi return -1 when their result is
// negative, 0 when it is zero, otherwise a positive value; 0 after an allocation failure
// (reported).

// Compares the number texts a and b by value: below 0 when a < b, 0 when equal (or after
// an allocation failure), above 0 when a > b.
int szsravn(const char* a, const char* b);
// x becomes the text of x minus b; x needs room for its length plus b's plus 2. After an
// allocation failure x is unchanged, or cut to its magnitude when a later one failed.
int szminus(char* x, const char* b);
// x becomes the sum (add 1) or the difference (add 0) of the magnitudes x and y, y minus x
// when swap is 1, with a '-' in front when negate is 1; leading zeros and, with a point,
// trailing zeros go (zero gives ""). Room in x as for szminus; x unchanged after a failure.
int summi(char* x, const char* y, int swap, int add, int negate);
// Cuts t in place down to its magnitude; returns 1 when it was negative, else 0.
int szdigits(char* t);
// Makes two magnitudes the same length with their points in the same place, padding the
// shorter fraction with '0' (adding the point) and the shorter whole part with leading '0'.
// Both need room for the longer result.
void szalign(char* a, char* b);
// For an aligned pair: a becomes a + b, one character longer (leading '0' or '1'). Returns
// 1 when the texts hold a point.
int szadd(char* a, char* b);
// For an aligned pair: a becomes the larger minus the smaller, one character longer, with
// a '-' before its first digit when b was the larger (the texts are then exchanged).
// Returns 1 when the texts hold a point.
int szsub(char* a, char* b);
// 1 when t is a number that szdigits reads as it shows: leading blanks, an optional sign,
// digits with at most one point (at least one digit), trailing blanks; else 0.
// (szdigits reads "7,5" as 7 and "abc" as nothing: callers refuse those instead.)
int sznumber(const char* t);

// ---- String lists and integer arrays (lists.cpp) ----------------------------------------
// A list or array that cannot be resized (allocation failure, reported) is freed whole
// and its variable left null, so a caller that goes on finds no list rather than a short one.

// Count of a list; -1 for a null list or one without its "INI" header.
int M_COUNT(char** list);
// Resizes *list to n elements (n below 0: 0): new elements are null, elements past n are
// freed. Returns the new list, or null after a failure (the list is then gone).
char** M_ASIZE(char*** list, int n);
// Appends a copy of t (a null *list starts a new list). Returns the new count, or -1 when
// the list could not grow (it is then gone); a failed copy leaves the new element null.
int M_ADD(char*** list, const char* t);
// Frees every element, the header and the list; *list becomes null.
void M_FREE(char*** list);
// *list becomes the pieces of t between the separators c: consecutive separators give
// empty pieces, one at the end gives none; a null t gives no pieces. Returns the count, or
// -1 when the list is gone; after a failed piece the list holds those split before it.
int STRSPLIT(const char* t, char*** list, char c);
// Resize *a to n values (n below 0: 0), keeping the first ones and zero-filling new ones;
// the new array, or null after a failure (the array is then gone). I_ and L_ differ only
// in the tag of their report.
int32_t* I_ASIZE(int32_t** a, int n);
int32_t* L_ASIZE(int32_t** a, int n);
// Count of an array; -1 for a null one.
int A_COUNT(const int32_t* a);
// Frees the array; *a becomes null.
void A_FREE(int32_t** a);
