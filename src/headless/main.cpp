// lumvarra-headless: the headless mode alone, for machines built without the desktop window.
#include "headless/headless_run.hpp"

int main(int argc, char** argv) { return lv::run_headless(argc, argv); }
