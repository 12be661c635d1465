// cprun: one comparison, step by step, with its status lines.
#include <cstdio>
#include <string>
#include <utility>

#include "compare/messages/messages.h"
#include "compare/model/model.h"
#include "compare/program/program.h"
#include "compare/program/steps.h"
#include "console/console.h"
#include "netlist/netlist.h"
#include "platform/platform.h"

namespace cpprog {

namespace {


void status(const char* line) {
  // Interactive runs put the status line at row 20, column 3, where it replaces the one before;
  // batch runs leave the cursor alone.
  if (cpmsg::settings().batch == 0) console::txsetcur(20, 3);
  cpmsg::screen_printf("%s", line);
  std::fflush(stdout);
}

// A short screen line beside the detail in the error file.
void raise_pair(cpmsg::Key screen, cpmsg::Key detail) {
  cpmsg::cpfatmsg(screen, cpmsg::kScreen);
  cpmsg::cpfatmsg(detail, cpmsg::kErrFile);
}

}  // namespace

void settle_sides(cpmsg::RunSettings& s) {
  s.mixed = static_cast<int16_t>((s.format[0] == netlist::kSchematicFormat) !=
                                 (s.format[1] == netlist::kSchematicFormat));
  s.swapped = 0;
  if (!s.mixed) return;
  s.usenames = 0;
  if (s.format[0] != netlist::kSchematicFormat) {
    s.swapped = 1;
    std::swap(s.ncmpdef[0], s.ncmpdef[1]);
    std::swap(s.ncmpinv[0], s.ncmpinv[1]);
    std::swap(s.nnodes[0], s.nnodes[1]);
    std::swap(s.npininv[0], s.npininv[1]);
    std::swap(s.format[0], s.format[1]);
  }
}

int cprun(const char* netlist1, const char* netlist2, const char* prtfile, std::FILE* rpt) {
  const cpmsg::RunSettings& s = cpmsg::settings();
  bool error = false;
  // The comparison holds the directory of its work files from its start to
  // its report (the whole program run on the command line holds it too).
  platform::lock_directory();

  cpsteps::runreset();
  cpmsg::state().cause.clear();

  status("                   setting up environment ... \n");
  std::string sidea = netlist1, sideb = netlist2;
  if (s.swapped) std::swap(sidea, sideb);
  // The part-reference data of a schematic against a board, the run's own.
  model::PartRef partref;
  const model::PartRef* board = s.mixed ? &partref : nullptr;
  if (s.mixed) {
    if (cpsteps::prtref(sidea.c_str(), sideb.c_str(), prtfile, partref) != 0) {
      cpmsg::cpfatmsg(msgkey::kRunPartReferenceDataBuild, cpmsg::kBoth);
      error = true;
    }
  }

  int vx = -1;
  if (!error) {
    if (cpsteps::grfalc(board) != 0) {
      cpmsg::cpfatmsg(msgkey::kRunNoMemComparisonGraph, cpmsg::kBoth);
      error = true;
    }
    vx = cpmsg::cpopnfil(model::kVxFileName);
    if (vx <= 0) {
      cpmsg::cpfatmsg(msgkey::kRunVertexFileOpen, cpmsg::kBoth);
      error = true;
    } else {
      cpsteps::vxfile(vx);
    }
  }

  if (!error && cpsteps::defpass(sidea.c_str(), sideb.c_str()) != 0) {
    cpmsg::cpfatmsg(msgkey::kRunComponentDefinitionTableBuild, cpmsg::kBoth);
    error = true;
  }

  if (!error) {
    status("                   loading netlist1       ... \n");
    if (cpsteps::ldside(0, sidea.c_str(), board) != 0) {
      cpmsg::cpfatmsg(msgkey::kRunFirstNetlistGraphLoad, cpmsg::kBoth);
      error = true;
    }
    cpsteps::secbase();
  }
  if (!error) {
    status("                   loading netlist2       ... \n");
    if (cpsteps::ldside(1, sideb.c_str(), board) != 0) {
      cpmsg::cpfatmsg(msgkey::kRunSecondNetlistGraphLoad, cpmsg::kBoth);
      error = true;
    }
  }

  if (!error) {
    status("                   running comparison     ... \n");
    if (cpsteps::firstpass() != 0) {
      raise_pair(msgkey::kRunStepFailed, msgkey::kRunFirstPassFailed);
      error = true;
    }
  }
  if (!error) {
    status("                   refining partition     ... \n");
    if (cpsteps::refine() != 0) {
      raise_pair(msgkey::kRunStepFailed, msgkey::kRunRefinementFailed);
      error = true;
    }
    if (cpsteps::active() == 1 && cpsteps::balanced() != 0) {
      raise_pair(msgkey::kRunStepFailed, msgkey::kRunBalancedFailed);
      error = true;
    }
  }
  if (!error && cpsteps::active() == 1 && s.usebktrk == 1) {
    status("                   running backtracking   ... \n");
    if (cpsteps::bcktrk() != 0) raise_pair(msgkey::kRunStepFailed, msgkey::kRunBacktrackingFailed);
  }
  // The exact stage pairs what the search could not; it has no status line
  // of its own, so that a run it leaves alone looks as before.
  if (!error && s.usebktrk == 1 && cpsteps::exact() != 0) raise_pair(msgkey::kRunStepFailed, msgkey::kRunExactStageFailed);

  if (!error) {
    status("                   writing report file    ... \n");
    // A report the disk did not take in full is a failed report.
    if (cpsteps::report(rpt, netlist1, netlist2, prtfile) != 0 || std::fflush(rpt) != 0 ||
        std::ferror(rpt)) {
      cpmsg::cpfatmsg(msgkey::kRunReportFileWrite, cpmsg::kBoth);
      error = true;
    }
  }

  if (cpsteps::grffre() != 0) {
    raise_pair(msgkey::kRunMemoryRelease, msgkey::kRunComparisonGraphFree);
    error = true;
  }
  if (cpsteps::blkfre() != 0) {
    raise_pair(msgkey::kRunMemoryRelease, msgkey::kRunBlocksPartitionFree);
    error = true;
  }
  if (s.mixed) cpsteps::mixedfree();

  cpmsg::ncclsfil(vx);
  if (vx > 0) cpsteps::vxfile(-1);
  netlist::nldelefi(model::kVxFileName);
  platform::unlock_directory();

  if (error) return -1;
  status("                   KESTO complete         ...\n");
  return 0;
}

}  // namespace cpprog
