// Step work of the run sequence: the comparison model, engine and report.
#include "compare/engine/engine.h"
#include "compare/engine/exact.h"
#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/checks.h"
#include "compare/program/prtref/prtref.h"
#include "compare/program/report/report.h"
#include "compare/program/report/result.h"
#include "compare/program/steps.h"

namespace cpsteps {

void runreset() { model::ncrunrst(); }

int prtref(const char* sidea, const char* sideb, const char* prtfile, model::PartRef& data) {
  const int r = prtref::cpprtref(sidea, sideb, prtfile, data);
  model::use_partref(&data);
  return r;
}

int grfalc(const model::PartRef* board) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  const int16_t ncmpinv1 = board ? board->gates : s.ncmpinv[1], npininv1 = board ? board->pins : s.npininv[1];
  int r = model::ncgrfalc(s.ncmpinv[0], ncmpinv1, s.nnodes[0], s.nnodes[1], s.npininv[0], npininv1, s.ncmpdef[0],
                          s.ncmpdef[1], s.format[0], s.format[1]);
  // The limit is on the two netlists together, which no single netlist shows.
  const long vertices = static_cast<long>(s.ncmpinv[0]) + ncmpinv1 + s.nnodes[0] + s.nnodes[1];
  if (r != 0 && vertices > model::kMaxVertices && cpmsg::state().cause.empty())
    cpmsg::state().cause = "the two netlists together have " + std::to_string(vertices) +
                           " components and nets, more than the " + std::to_string(model::kMaxVertices) +
                           " one comparison can hold";
  return r;
}

void vxfile(int handle) { model::graph().vxfile = handle; }

int defpass(const char* path1, const char* path2) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  return model::ncdefpas(path1, path2, s.ncmpdef[0], s.mixed);
}

int ldside(int side, const char* path, const model::PartRef* board) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  model::graph().sidesloaded = static_cast<int16_t>(side);
  return model::ncldside(path, s.format[side], side == 1 && board ? board->gates : s.ncmpinv[side], s.mixed);
}

void secbase() { model::graph().secbase = model::graph().numvtx; }

int firstpass() { return engine::ncupdsta(cpmsg::settings().mixed); }

int refine() {
  return engine::cprefprt(model::graph().secbase, cpmsg::settings().mixed, 0);
}

int active() { return model::graph().active; }

int balanced() { return engine::ncbalacc(); }

int bcktrk() { return engine::ncbcktrk(cpmsg::settings().mixed); }

int exact() {
  const cpmsg::RunSettings& s = cpmsg::settings();
  exact::Result r;
  return exact::exact_stage(r, s.mixed, s.usenames);
}

int report(std::FILE* rpt, const char* netlist1, const char* netlist2, const char* prtfile) {
  // With -V the proof comes first: its section follows the summary.
  if (cpcheck::prove() != 0) {
    cpmsg::cpfatmsg(msgkey::kRunProofNoMem, cpmsg::kBoth);
    return -1;
  }
  // A report that lost a block is a failed step, not a complete run.
  int r = cpreport::cprpt(rpt, netlist1, netlist2, prtfile,
                          cpcheck::state().prove ? cpcheck::write_section : nullptr);
  if (r != 0 || cpreport::state().failures != 0) return -1;
  // With -D, -V or -J, the differences and the verdict while the graph is
  // there (the JSON result takes them in).
  if ((cpcheck::active() || !cpresult::state().path.empty()) &&
      cpcheck::after_report(netlist1, netlist2) != 0) {
    cpmsg::cpfatmsg(msgkey::kRunDifferencesFileWrite, cpmsg::kBoth);
    cpcheck::state().failed = true;
  }
  // The JSON result is built while the graph is there; written after the run.
  if (!cpresult::state().path.empty()) {
    const cpcheck::State& c = cpcheck::state();
    cpresult::state().exit_code = !cpcheck::active() ? 0 : c.failed ? 1 : c.verdict;
    cpresult::build_json(netlist1, netlist2);
  }
  return 0;
}

int grffre() {
  // The report releases its lists; after a run that stopped before the
  // report, the lists it takes over from graph building are released here.
  cpreport::cprptfre();
  return model::ncgrffre();
}

int blkfre() { return model::ncblkfre(); }

int mixedfree() {
  // The part-reference tables and the lists graph building made from them
  // (the report has freed the lists it took over).
  static_cast<model::GraphMixed&>(model::graph()) = {};
  return 0;
}

void dbgopen() { cpmsg::ncdbgopn(); }

void dbgclose() { cpmsg::ncdbgcls(); }

}  // namespace cpsteps
