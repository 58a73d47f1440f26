# Fails unless the program runs its back-tests on the module's engine: the
# module holds the engine (its constructor and its run) and the run service,
# the program none of them (it would otherwise hold a second engine beside
# the module's).
cmake_minimum_required(VERSION 3.25)
find_program(NM nm REQUIRED)
set(engine_symbols "CCalcEngine::CCalcEngine(" "CCalcEngine::RunSimulation(" "engine::CRunService::Run(")

function(defined_symbols binary out)
  execute_process(COMMAND ${NM} -C --defined-only ${binary}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${binary}")
  endif()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

defined_symbols(${MODULE} module_symbols)
defined_symbols(${TERMINAL} terminal_symbols)
foreach(symbol IN LISTS engine_symbols)
  string(FIND "${module_symbols}" "${symbol}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the module ${MODULE} holds no ${symbol}")
  endif()
  string(FIND "${terminal_symbols}" "${symbol}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the program ${TERMINAL} holds an engine of its own: ${symbol}")
  endif()
endforeach()
message(STATUS "one engine: the module's")
