// A folder of the app without its row.
#pragma once
