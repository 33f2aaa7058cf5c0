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
// one chosen allocation fail and check that the failure is reported and survived.
void* mem_alloc(size_t n);              // uninitialised block, or null
void* mem_calloc(size_t n);             // zero-filled block, or null
void* mem_realloc(void* p, size_t n);   // as realloc; on failure p is left untouched
void mem_free(void* p);
void mem_fail_at(long n);               // test switch: the n-th allocation from now fails; 0 disarms
long mem_failures();                    // allocations refused by the switch since start

// ---- Fatal error report (syserror.cpp) --------------------------------------------------
// SysError beeps, shows its text (or "Out of memory" for code 8) in a box captioned
// "System", asks the application to end, and returns. The display and the way the request
// to end is delivered belong to the front end, which installs them here.
typedef void (*SysError_display)(const char* text, int code);  // caller's text (CP1251) and code
typedef void (*SysError_end_request)(void);

void SysError(const char* text, int code);
// A report about a failed call of the file system: as SysError, and the edges show the
// system's reason for err (an errno value) after the text.
void SysError_with_reason(const char* text, int code, int err);
// The system's reason of the report being shown (strerror text), null when it has none.
const char* SysError_reason(void);
const char* SysError_shown_text(const char* text, int code);  // what the box shows
SysError_display SysError_set_display(SysError_display display);        // returns the old one
SysError_end_request SysError_set_end_request(SysError_end_request end); // returns the old one
int SysError_end_requested(void);       // 1 once any report asked the application to end
void SysError_clear_end_request(void);  // for front ends that keep running (tests)

// ---- Dynamic strings (dynstr.cpp) -------------------------------------------------------
char* STRCPY(char** s, const char* t);
char* STRSIM(char** s, short n, char c);
char* STRNEW(short n);
char* STRJOIN(char** s, const char* a, const char* b);
char* STRCAT(char** s, const char* t);
char* STRSET(char** s, const char* t1, ...) __attribute__((sentinel));
char* STRADD(char** s, ...) __attribute__((sentinel));
void STRFREE(char** s);
void STRFREEN(char** s, ...) __attribute__((sentinel));
char* STRFILL(char* b, int n, char c);
char* PADL(char** s, int w, char c);
char* PADR(char** s, int w, char c);
char* SUBSTR(const char* t, char** s, int p, int n);
char* SUBSTRTO(const char* t, char** s, int p, char d);

// ---- Text functions (textfn.cpp) --------------------------------------------------------
char* RTRIM(char* t);
char* ALLTRIM(char* t);
int EMPTY(const char* t);
int32_t STRVAL(const char* t);
void STRNORM(char* t);
char* STRNUM(uint32_t v, char** s, int w, char c);
char CHRUPPER(char c);
char* STRUPPER(char* t);
int STRCOMP(const char* a, const char* b);
int STRAT(const char* t, const char* p, int i);
int FILEEXIST(const char* path);

// ---- Decimal digit strings (digits.cpp) -------------------------------------------------
int szsravn(const char* a, const char* b);
int szminus(char* x, const char* b);
int summi(char* x, const char* y, int swap, int add, int negate);
int szdigits(char* t);
void szalign(char* a, char* b);
int szadd(char* a, char* b);
int szsub(char* a, char* b);
// 1 when t is a number that szdigits reads as it shows: leading blanks, an optional sign,
// digits with at most one point (at least one digit), trailing blanks; else 0.
// (szdigits reads "7,5" as 7 and "abc" as nothing: callers refuse those instead.)
int sznumber(const char* t);

// ---- String lists and integer arrays (lists.cpp) ----------------------------------------
int M_COUNT(char** list);
char** M_ASIZE(char*** list, int n);
int M_ADD(char*** list, const char* t);
void M_FREE(char*** list);
int STRSPLIT(const char* t, char*** list, char c);
int32_t* I_ASIZE(int32_t** a, int n);
int32_t* L_ASIZE(int32_t** a, int n);
int A_COUNT(const int32_t* a);
void A_FREE(int32_t** a);
