// The programs as a user without presets runs them, for the tests that start them: a fresh
// folder of the test's own, no settings file (TREVIK_CONFIG names one that is not there, so
// the user's own trevik.ini is never read) and no TREVIK_UID.
#pragma once

#include "support/test_support.h"

class WithoutPresets : public InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        set_environment("TREVIK_CONFIG", "none.ini");
        unset_environment("TREVIK_UID");
    }
    void TearDown() override {
        unset_environment("TREVIK_CONFIG");
        unset_environment("TREVIK_UID");
        InTempDir::TearDown();
    }
};
