// A library named like the logger that has no "alWrite": the log dispatch must
// load it, find nothing to call and drop the record.
extern "C" __attribute__((visibility("default"))) int tvx_not_a_logger(void) { return 0; }
