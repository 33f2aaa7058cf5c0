// Field value conversion: how each value of a row becomes the text of its field.
//
// A numeric column's value is laid out to the field's width and decimals (NUMLAYOUT); every
// other value is converted from Windows-1251 to CP866 in place (WINTODOS). A laid-out
// number that is still longer than its field is not cut into another number: fit_number
// fills the field with '*', the mark dBASE gives a number that does not fit.
#pragma once

char* NUMLAYOUT(char** value, int width, int decimals);
char* WINTODOS(char* text);
// 1 when the value was longer than length and is now length '*' characters, else 0.
int fit_number(char** value, int length);
