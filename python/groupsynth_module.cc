// The Python module groupsynth: a run's rows as numpy arrays, group, csv and
// npy files read back, and the skyline of an array, on the library
// (include/groupsynth/groupsynth.h). Arrays own the library's memory (no
// copy); every call releases the GIL while it works and stops soon after
// Ctrl-C (interruptible_call.h). groupsynth.pyi documents the signatures.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "groupsynth/groupsynth.h"
#include "python/block_queue.h"
#include "python/interruptible_call.h"

namespace py = pybind11;

namespace groupsynth {

namespace {

[[noreturn]] void RaiseValue(const std::string& message) {
  throw py::value_error(message);
}

// A Python int, else TypeError naming the argument.
long long ReadInteger(const py::handle& value, const char* name) {
  // bool is a subclass of int in Python, so True would otherwise be read as 1.
  if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr())) {
    throw py::type_error(
        std::string(name) + " must be an int, not " +
        std::string(py::str(value.get_type().attr("__name__"))));
  }
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  // On overflow the converter returns -1, which could pass for a real value. Holding the number at
  // the nearest end of the range instead lets a caller's range check refuse it: threads=10**20
  // becomes LLONG_MAX, which is above 256.
  if (overflow != 0) return overflow > 0 ? LLONG_MAX : LLONG_MIN;
  return number;
}

// "Amount 99999999999999999999 does not fit a 64-bit integer", as the
// command line.
std::int64_t ReadInt64(const py::handle& value, const char* name,
                       const char* shown) {
  const long long number = ReadInteger(value, name);
  int overflow = 0;
  // Converted a second time for the overflow flag alone: ReadInteger gives LLONG_MAX both for 2^63
  // - 1, which fits, and for anything larger, which does not.
  PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  if (overflow != 0) {
    RaiseValue(std::string(shown) + " " + std::string(py::str(value)) +
               " does not fit a 64-bit integer");
  }
  return number;
}

// "Dimension 9999999999 does not fit a 32-bit integer", as the command line.
std::int32_t ReadInt32(const py::handle& value, const char* name,
                       const char* shown) {
  const long long number = ReadInteger(value, name);
  // Needs no overflow flag: a number too large for 64 bits arrives as LLONG_MAX or LLONG_MIN,
  // which lie outside these bounds as well.
  if (number < INT32_MIN || number > INT32_MAX) {
    RaiseValue(std::string(shown) + " " + std::string(py::str(value)) +
               " does not fit a 32-bit integer");
  }
  return static_cast<std::int32_t>(number);
}

// The share as the command line reads its text: the float's shortest text
// (repr), converted to single precision by strtof.
float ReadShare(const py::handle& value) {
  if (!PyFloat_Check(value.ptr()) && !PyLong_Check(value.ptr())) {
    throw py::type_error(
        "range_share must be a float, not " +
        std::string(py::str(value.get_type().attr("__name__"))));
  }
  // Going through text rounds once, from the decimal digits to a float. A cast of the double would
  // round a value that was already rounded, and could end on a neighbouring float. An int is made
  // a float first, so 5 is read as "5.0".
  const std::string text =
      py::repr(py::float_(py::reinterpret_borrow<py::object>(value)));
  const std::string shown = "RangePercentage " + text;
  errno = 0;
  const float share = std::strtof(text.c_str(), nullptr);
  // Parsed as a double to tell an infinity or NaN that was passed in from a finite number beyond
  // the range of float: "inf" stops here, while 1e39 is finite as a double and goes on to the next
  // test.
  if (!std::isfinite(std::strtod(text.c_str(), nullptr))) {
    RaiseValue(shown + " is not a finite number");
  }
  // ERANGE alone is not enough, since strtof may also set it for a number too small for a float:
  // 1e-50 is not refused here, 1e39 becomes infinite and is.
  if (errno == ERANGE && std::isinf(share)) {
    RaiseValue(shown + " is too large for single precision");
  }
  return share;
}

// A run's arguments once converted from Python objects, so that the work done without the GIL has
// no need of the originals.
struct RunArguments {
  RunIdentity Identity;
  RunPart Part;
  RunResources Resources;
  RunIndex Index;
};

// Converts the arguments one by one, the first bad one raising, and leaves the default in a field
// whose argument is None, except for the seed. CheckRun then judges the values together. Generate
// and StartBlocks both read their run through here, so they accept the same arguments with the
// same messages.
RunArguments ReadRun(const py::object& dimension, const py::object& amount,
                     const py::object& rangeShare,
                     const py::object& distribution, const py::object& seed,
                     const py::object& threads, const py::object& part,
                     const py::object& index) {
  RunArguments run;
  run.Identity.Dimension = ReadInt32(dimension, "dimension", "Dimension");
  run.Identity.Amount = ReadInt64(amount, "amount", "Amount");
  run.Identity.RangeShare = ReadShare(rangeShare);
  if (!py::isinstance<py::str>(distribution)) {
    throw py::type_error("distribution must be a str (E, C or A)");
  }
  const std::string letter = distribution.cast<std::string>();
  // A text that is not exactly one byte long becomes '?' instead of being cut to its first letter,
  // so "EC" is not taken for E. CheckRun judges the letter itself.
  run.Identity.Distribution = letter.size() == 1 ? letter[0] : '?';
  if (seed.is_none()) {
    // The clock is read once, here, so the run and last_seed hold the same number.
    run.Identity.Seed = TakeClockSeed();
  } else {
    const long long number = ReadInteger(seed, "seed");
    // The upper bound is 2^32 - 1, which makes the cast below lossless.
    if (number < 0 || number > 4294967295LL) {
      RaiseValue("--seed needs a decimal number from 0 to 4294967295, not " +
                 std::string(py::str(seed)));
    }
    run.Identity.Seed = static_cast<std::uint32_t>(number);
  }
  if (!threads.is_none()) {
    const long long number = ReadInteger(threads, "threads");
    if (number < 1 || number > 256) {
      RaiseValue("--threads needs a whole number from 1 to 256, not " +
                 std::string(py::str(threads)));
    }
    run.Resources.Threads = static_cast<int>(number);
  }
  if (!part.is_none()) {
    // Only a tuple is taken, so a list [1, 4] raises TypeError. Whether k and n fit together is
    // left to CheckRun.
    if (!py::isinstance<py::tuple>(part) || py::len(part) != 2) {
      throw py::type_error("part must be a tuple (k, n)");
    }
    const py::tuple pair = part.cast<py::tuple>();
    run.Part.Index = ReadInteger(pair[0], "part");
    run.Part.Count = ReadInteger(pair[1], "part");
  }
  if (!index.is_none()) {
    // os.fspath takes a str or a path object such as pathlib.Path, and raises TypeError for other
    // types.
    run.Index.Folder =
        py::module_::import("os").attr("fspath")(index).cast<std::string>();
  }
  const Status status = CheckRun(run.Identity, run.Part, run.Resources);
  if (!status.IsOk()) RaiseStatus(status);
  return run;
}

// The array that owns the table's values, without a copy.
py::array_t<double> WrapTable(DoubleTable table) {
  const std::vector<py::ssize_t> shape = {table.Rows, table.Columns};
  // An empty table has no values to hand over, so numpy makes an array of its own with the same
  // shape, such as (0, 4).
  if (table.Size() == 0) return py::array_t<double>(shape);
  // From here the capsule owns the values: it is the array's base object, so they are freed when
  // the last array or view that uses them is gone. Without a base pybind11 would copy them. The
  // delete[] matches the double[] that Values held.
  double* values = table.Values.release();
  py::capsule owner(values,
                    [](void* data) { delete[] static_cast<double*>(data); });
  // The strides are in bytes, row after row: with 4 columns, 32 from one row to the next and 8
  // from one value to the next.
  return py::array_t<double>(
      shape,
      {static_cast<py::ssize_t>(table.Columns * sizeof(double)),
       static_cast<py::ssize_t>(sizeof(double))},
      values, owner);
}

// Records the seed a call used, for groupsynth.last_seed.
void RecordSeed(const RunIdentity& identity) {
  py::module_::import("groupsynth").attr("last_seed") = identity.Seed;
}

// Works in three steps: the arguments are read with the GIL held, GenerateTable fills the table
// inside CallInterruptibly, and the result is raised or wrapped with the GIL held again.
py::array_t<double> Generate(const py::object& dimension,
                             const py::object& amount,
                             const py::object& rangeShare,
                             const py::object& distribution,
                             const py::object& seed, const py::object& threads,
                             const py::object& part, const py::object& index) {
  const RunArguments run = ReadRun(dimension, amount, rangeShare, distribution,
                                   seed, threads, part, index);
  // Recorded before the work starts, so a run that fails or is interrupted leaves its seed in
  // last_seed too.
  RecordSeed(run.Identity);
  DoubleTable table;
  // The lambda runs without the GIL, so it must not touch a Python object. It passes the cancel
  // flag on to the library through the observer.
  const Status status = CallInterruptibly([&](const std::atomic<bool>& cancel) {
    RunObserver observer;
    observer.Cancel = &cancel;
    return GenerateTable(run.Identity, run.Part, run.Resources, run.Index,
                         observer, table);
  });
  if (!status.IsOk()) RaiseStatus(status);
  return WrapTable(std::move(table));
}

// The iterator of groupsynth.blocks().
class Blocks {
 public:
  Blocks(const RunArguments& run, std::int64_t rows)
      : seed_(run.Identity.Seed),
        queue_(std::make_unique<BlockQueue>(run.Identity, run.Part,
                                            run.Resources, run.Index, rows)) {}

  py::array_t<double> Next() {
    // No queue means that the run has ended, failed or been closed. Each further call raises
    // StopIteration again, as Python's iterator protocol asks.
    if (!queue_) throw py::stop_iteration();
    DoubleTable block;
    Status status;
    const BlockQueue::Step step = queue_->Next(block, status);
    if (step == BlockQueue::Step::Block) return WrapTable(std::move(block));
    // Resetting the queue joins its thread while the GIL is held, so that thread must never wait
    // for the GIL. It comes before the raise, so the run's memory is already freed when the caller
    // sees the failure.
    queue_.reset();
    if (step == BlockQueue::Step::Failed) RaiseStatus(status);
    throw py::stop_iteration();
  }

  // Stops the run and frees what it holds.
  void Close() { queue_.reset(); }

  // Must be called while queue_ is set; StartBlocks does so right after construction.
  bool WaitForStart(Status& status) { return queue_->WaitForStart(status); }

  std::uint32_t Seed() const { return seed_; }

 private:
  // Kept apart from the queue, so Blocks.seed can still be read after close() or the end.
  std::uint32_t seed_;
  // Null once the run has ended, failed or been closed.
  std::unique_ptr<BlockQueue> queue_;
};

// Returns a raw pointer that pybind11 takes over and deletes with the Python object. Until
// release() the unique_ptr owns it, so an exception on the way destroys the iterator, which
// cancels the run and joins its thread.
Blocks* StartBlocks(const py::object& dimension, const py::object& amount,
                    const py::object& rangeShare,
                    const py::object& distribution, const py::object& rows,
                    const py::object& seed, const py::object& threads,
                    const py::object& part, const py::object& index) {
  const RunArguments run = ReadRun(dimension, amount, rangeShare, distribution,
                                   seed, threads, part, index);
  const long long blockRows = ReadInteger(rows, "rows");
  if (blockRows < 1) {
    RaiseValue("rows needs a whole number above 0, not " +
               std::string(py::str(rows)));
  }
  RecordSeed(run.Identity);
  auto blocks = std::make_unique<Blocks>(run, blockRows);
  Status status;
  // Waits for the first block, so that a run refused while it is planned raises from blocks()
  // itself and not from the first next().
  if (!blocks->WaitForStart(status)) RaiseStatus(status);
  return blocks.release();
}

// Takes the same path as Generate, with a file in place of the run's arguments: LoadTable fills
// the table without the GIL and WrapTable hands its memory to numpy.
py::array_t<double> Load(const py::object& path) {
  const std::string name =
      py::module_::import("os").attr("fspath")(path).cast<std::string>();
  DoubleTable table;
  const Status status = CallInterruptibly([&](const std::atomic<bool>& cancel) {
    RunObserver observer;
    observer.Cancel = &cancel;
    return LoadTable(name, observer, table);
  });
  if (!status.IsOk()) RaiseStatus(status);
  return WrapTable(std::move(table));
}

py::array_t<std::int64_t> Skyline(const py::object& array,
                                  const std::string& prefer,
                                  const py::object& threads) {
  // Compared in full, so below anything but "min" can only be "max".
  if (prefer != "min" && prefer != "max") {
    RaiseValue("--prefer needs min or max, not " +
               py::repr(py::str(prefer)).cast<std::string>());
  }
  // Converts whatever numpy can turn into doubles, such as a list of lists or an int array, to
  // contiguous rows. An array that already has this form is used without a copy. On failure ensure
  // clears Python's error and gives a null array, hence the TypeError raised next.
  const auto values =
      py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(
          array);
  if (!values) throw py::type_error("skyline needs an array of numbers");
  // Has to come before shape(1) is read below, which a 1-dimensional array does not have.
  if (values.ndim() != 2) {
    RaiseValue("skyline needs a 2-dimensional array (rows, columns), not " +
               std::to_string(values.ndim()) + "-dimensional");
  }
  // 0 means that the caller made no choice, and is handed to FindSkyline as it is.
  int team = 0;
  if (!threads.is_none()) {
    const long long number = ReadInteger(threads, "threads");
    if (number < 1 || number > 256) {
      RaiseValue("--threads needs a whole number from 1 to 256, not " +
                 std::string(py::str(threads)));
    }
    team = static_cast<int>(number);
  }
  // The view only borrows the memory: `values` has to stay alive until FindSkyline returns, and
  // holds the reference that ensures it.
  const DoubleTableView view{values.shape(0),
                             static_cast<std::int32_t>(values.shape(1)),
                             values.data()};
  std::vector<std::int64_t> rows;
  const Status status = CallInterruptibly([&](const std::atomic<bool>&) {
    return FindSkyline(
        view, prefer == "min" ? SkylinePrefer::Min : SkylinePrefer::Max, team,
        rows);
  });
  if (!status.IsOk()) RaiseStatus(status);
  // Copied, unlike the tables: a std::vector cannot give up its buffer, so the indices move into
  // an array that numpy allocated.
  py::array_t<std::int64_t> result(static_cast<py::ssize_t>(rows.size()));
  std::copy(rows.begin(), rows.end(), result.mutable_data());
  return result;
}

double ExpectedSkyline(const py::object& n, const py::object& d) {
  const long long rows = ReadInteger(n, "n");
  const long long columns = ReadInteger(d, "d");
  if (rows < 0)
    RaiseValue("n needs a whole number of 0 or more, not " +
               std::to_string(rows));
  // The upper bound makes the cast to 32 bits below lossless, and it also refuses a number that
  // ReadInteger held at LLONG_MAX.
  if (columns < 1 || columns > INT32_MAX) {
    RaiseValue("d needs a whole number from 1 to 2147483647, not " +
               std::string(py::str(d)));
  }
  return ExpectSkylineRows(rows, static_cast<std::int32_t>(columns));
}

}  // namespace

}  // namespace groupsynth

// The name given here has to be the name the module is imported by, and RecordSeed imports it by
// the same name to set last_seed.
PYBIND11_MODULE(groupsynth, module) {
  using namespace groupsynth;
  module.doc() =
      "groupsynth: synthetic multi-dimensional test data for skyline, top-k "
      "and dominance queries, as numpy arrays.\n\n"
      "A run's array holds exactly the doubles of the npy file that\n"
      "'groupsynth --format npy' writes for the same seed and values: rows x\n"
      "(dimension + 1), column 1's low and high end (a plain row's value\n"
      "twice), then columns 2 to dimension.";
  module.attr("__version__") = LibraryVersion();
  // Set here so that the attribute can be read before the first run; RecordSeed replaces it.
  module.attr("last_seed") = py::none();
  // Shared by the help texts of generate and blocks, which take the same run arguments.
  const char* runArguments =
      "dimension, amount, range_share, distribution: the run's values, as\n"
      "the command line 'groupsynth Dimension Amount RangePercentage\n"
      "Distribution' gives them (distribution 'E', 'C' or 'A').\n"
      "seed: 0 to 4294967295; None takes the clock's seed, as the program\n"
      "does without --seed: the seed used is groupsynth.last_seed after the\n"
      "call (and Blocks.seed).\n"
      "threads: 1 to 256; None uses every hardware thread.\n"
      "part: (k, n) for part k of n of the run (--part k/n).\n"
      "index: the folder of the run's index from 'groupsynth index'.\n";
  // pybind11 matches the py::arg entries to the function's parameters by position, so both lists
  // must keep the same order. Those after kw_only can be given by name only. The joined help text
  // is a temporary that lives until def returns, which is enough since pybind11 keeps its own
  // copy.
  module.def("generate", &Generate, py::arg("dimension"), py::arg("amount"),
             py::arg("range_share"), py::arg("distribution"), py::kw_only(),
             py::arg("seed") = py::none(), py::arg("threads") = py::none(),
             py::arg("part") = py::none(), py::arg("index") = py::none(),
             (std::string("generate(dimension, amount, range_share, "
                          "distribution, *, seed=None, threads=None, "
                          "part=None, index=None) -> numpy.ndarray\n\n"
                          "The run's rows as a float64 array of shape (rows, "
                          "dimension + 1).\n\n") +
              runArguments +
              "Raises ValueError or TypeError for bad arguments (the "
              "command line's messages), MemoryError for a run that cannot "
              "fit, KeyboardInterrupt on Ctrl-C, RuntimeError for a run that "
              "cannot complete.")
                 .c_str());
  // Has no py::init, so Python code cannot construct one and blocks() is the way to get it.
  // __iter__ gives back the same Python object, since pybind11 finds the instance already
  // registered; a for loop therefore goes on from where earlier next() calls stopped.
  py::class_<Blocks>(module, "Blocks",
                     "The iterator of groupsynth.blocks(): arrays of the "
                     "run's rows in order.")
      .def("__iter__", [](Blocks& self) -> Blocks& { return self; })
      .def("__next__", &Blocks::Next)
      .def("close", &Blocks::Close,
           "Stops the run and frees what it holds; the iterator ends.")
      .def_property_readonly("seed", &Blocks::Seed, "The run's seed.");
  // rows has no default although it is keyword-only, so leaving it out is a TypeError from
  // pybind11 before StartBlocks runs.
  module.def("blocks", &StartBlocks, py::arg("dimension"), py::arg("amount"),
             py::arg("range_share"), py::arg("distribution"), py::kw_only(),
             py::arg("rows"), py::arg("seed") = py::none(),
             py::arg("threads") = py::none(), py::arg("part") = py::none(),
             py::arg("index") = py::none(),
             (std::string("blocks(dimension, amount, range_share, "
                          "distribution, *, rows, seed=None, threads=None, "
                          "part=None, index=None) -> Blocks\n\n"
                          "The run's rows as an iterator of float64 arrays "
                          "of `rows` rows each (the last one shorter), "
                          "generated while they are taken: memory stays "
                          "within a few blocks whatever the run's size. "
                          "numpy.concatenate of the blocks is generate()'s "
                          "array.\n\n") +
              runArguments)
                 .c_str());
  module.def("load", &Load, py::arg("path"),
             "load(path) -> numpy.ndarray\n\n"
             "A group file, or the csv or npy file of a run, as the float64 "
             "array of shape (rows, value columns + 1) that generate() gives "
             "for the run; every line is checked as 'groupsynth inspect' "
             "checks it. Raises ValueError naming the file and line for a "
             "malformed file, OSError for one that cannot be read.");
  // prefer is declared as a std::string, so pybind11 itself refuses a number or None with a
  // TypeError; Skyline checks only the text.
  module.def(
      "skyline", &Skyline, py::arg("array"), py::arg("prefer") = "min",
      py::kw_only(), py::arg("threads") = py::none(),
      "skyline(array, prefer='min', *, threads=None) -> numpy.ndarray\n\n"
      "The int64 indices, ascending, of the rows of a 2-dimensional "
      "array that no other row dominates: at least as good in every "
      "column and better in one, good being smaller with 'min' and "
      "larger with 'max'. Equal rows do not dominate each other.");
  module.def("expected_skyline", &ExpectedSkyline, py::arg("n"), py::arg("d"),
             "expected_skyline(n, d) -> float\n\n"
             "The expected number of skyline rows of n rows of d independent "
             "columns without ties (A(n, d) of 'groupsynth inspect "
             "--skyline').");
  // Binds the function that ReadRun calls when seed is None. Calling it does not change last_seed,
  // and a run started later may read another second, so pass the result as seed to be sure of
  // using it.
  module.def("clock_seed", &TakeClockSeed,
             "clock_seed() -> int\n\nThe seed a run without one takes now: "
             "the clock's seconds, as the program takes them.");
}
