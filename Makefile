# The two commands: `make run` builds and plays, `make test` builds and runs
# every test headless. Both first install whatever Debian packages are missing.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FONT ?= /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf

# The package set the build installs first: the tests' when tests are asked for.
DEPS ?= $(if $(filter test sanitize soak test-classic-sdl,$(MAKECMDGOALS)),test,run)

.PHONY: run test build deps deps-test data icons sanitize soak fuzz fuzz-build fuzz-replay web test-web install dsc deb test-deb sbuild autopkgtest piuparts reprotest test-deb-full clean format \
	test-classic-sdl test-handheld arm test-arm handheld-package frame-budget test-under-load

run: build
	cd data && ../$(BUILD)/crawlway

test: build
	cd $(BUILD) && ctest --output-on-failure -j2

# The install runs in the same recipe, so it comes before configuring even
# under make -j.
build:
	sh scripts/install-deps.sh $(DEPS)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j2

deps:
	sh scripts/install-deps.sh run

deps-test:
	sh scripts/install-deps.sh test

# The whole suite again under the address and undefined-behaviour sanitizers.
# Full stack unwinding lets the one known leak inside the SDL layer be
# suppressed by name.
sanitize: export ASAN_OPTIONS = fast_unwind_on_malloc=0
sanitize soak: export LSAN_OPTIONS = suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
sanitize soak: export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DCRAWLWAY_SANITIZE=ON"

# The soak on the sanitizer build: games from start-up to shutdown with a
# seeded bot at the buttons, for SOAK_FRAMES frames on a virtual clock. Fails
# on a sanitizer finding or when memory grows by more than SOAK_RSS_MB. The
# sanitizer keeps up to 16 MB of freed memory aside (256 by default), so that
# the memory read over time is the game's own.
SOAK_SEED ?= 1
SOAK_FRAMES ?= 100000
SOAK_RSS_MB ?= 32
soak: export ASAN_OPTIONS = fast_unwind_on_malloc=0:quarantine_size_mb=16
soak:
	sh scripts/install-deps.sh test
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCRAWLWAY_SANITIZE=ON
	cmake --build build-sanitize -j2 --target crawlway_soak
	cd data && ../build-sanitize/tests/crawlway_soak --seed $(SOAK_SEED) --frames $(SOAK_FRAMES) --rss-growth-mb $(SOAK_RSS_MB)

# The fuzz targets for pictures, sounds and the font, built with clang's
# libFuzzer in a build of their own. `make fuzz` fuzzes each for FUZZ_SECONDS;
# `make fuzz-replay` runs each once over its seeds and every input that ever
# failed (fuzz/regressions/), as CI does.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz-build:
	sh scripts/install-deps.sh fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCRAWLWAY_FUZZ=ON -DCRAWLWAY_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j2 --target fuzz_picture fuzz_sound fuzz_font

fuzz: fuzz-build
	BUILD=$(FUZZ_BUILD) bash fuzz/run.sh fuzz $(FUZZ_SECONDS)

fuzz-replay: fuzz-build
	BUILD=$(FUZZ_BUILD) bash fuzz/run.sh replay

# The browser version, built with Debian's Emscripten: $(WEB_BUILD)/site/ is
# the whole page, for any static file server. NODE_PATH lets Debian's
# Emscripten find its JavaScript modules when `node` is not Debian's own.
WEB_BUILD ?= build-web
web: export NODE_PATH = /usr/share/nodejs
web:
	sh scripts/install-deps.sh web
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WEB_BUILD) -j2 --target crawlway_site

# The page in a headless Chromium, judged from screenshots, with a keyboard
# and with a phone's and a tablet's touch screen, the page again installed
# and reloaded offline, and a recorded replay played through the browser
# version.
test-web: export NODE_PATH = /usr/share/nodejs
test-web: web
	cmake --build $(WEB_BUILD) -j2 --target crawlway_replay
	tests/web/run.py game $(WEB_BUILD)/site data $(WEB_BUILD)/shots
	tests/web/run.py touch $(WEB_BUILD)/site data
	tests/web/run.py offline $(WEB_BUILD)/site
	tests/web/run.py replay $(WEB_BUILD)/replay-site tests/replay

# The browser version's benchmark: time to ready on a slow line, the
# renderer's share of a core in the menu, in play, in pause and hidden, and
# the frame interval in play. It prints figures and judges nothing.
.PHONY: web-speed
web-speed: export NODE_PATH = /usr/share/nodejs
web-speed: web
	tests/web/run.py speed $(WEB_BUILD)/site

# The suite of the desktop build again, on classic SDL 1.2.15 (the SDL the
# handheld ships) instead of sdl12-compat, through the loader path.
# The cases left out compare SDL's own error texts word for word with those
# of sdl12-compat; classic SDL words its reasons differently.
CLASSIC_SDL = $(CURDIR)/$(BUILD)/classic-sdl
SDL12COMPAT_WORDING = StartUpTest|BadDataTest
test-classic-sdl: build
	sh scripts/install-deps.sh classic
	sh scripts/classic-sdl.sh $(CLASSIC_SDL)
	cd $(BUILD) && LD_LIBRARY_PATH=$(CLASSIC_SDL)/usr/lib/$$(gcc -print-multiarch) \
		CRAWLWAY_E2E_SDL=classic ctest --output-on-failure -j2 -E '$(SDL12COMPAT_WORDING)'

# The handheld configuration's suite on this machine: joystick 0 required,
# an SDL 2 virtual joystick standing in for the button block.
HANDHELD_BUILD ?= build-handheld
test-handheld:
	$(MAKE) test BUILD=$(HANDHELD_BUILD) CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DCRAWLWAY_HANDHELD=ON"

# ARM (Debian armel: ARMv5TE, soft-float) cross builds of the desktop and the
# handheld configuration, with the tests and the data tool. `make test-arm`
# runs them under qemu-arm: the desktop build on an ARM926 with classic SDL
# 1.2.15, the handheld build on an ARM1136 with sdl12-compat, whose SDL 2
# needs ARMv6 and gives the handheld build its virtual joystick 0.
ARM_BUILD ?= build-arm
ARM_ROOT = $(CURDIR)/$(ARM_BUILD)
ARM_CMAKE = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm-linux-gnueabi.cmake \
	-DCRAWLWAY_ARM_SYSROOT=$(ARM_ROOT)/sysroot -DCMAKE_BUILD_TYPE=Release
ARM_CLASSIC_LIBS = $(ARM_ROOT)/classic/usr/lib/arm-linux-gnueabi:$(ARM_ROOT)/classic/lib/arm-linux-gnueabi
arm:
	sh scripts/install-deps.sh arm
	sh scripts/arm-roots.sh $(ARM_ROOT)
	cmake -S . -B $(ARM_BUILD)/desktop $(ARM_CMAKE)
	cmake --build $(ARM_BUILD)/desktop -j2
	cmake -S . -B $(ARM_BUILD)/handheld $(ARM_CMAKE) -DCRAWLWAY_HANDHELD=ON
	cmake --build $(ARM_BUILD)/handheld -j2

# The handheld build's replays poll SDL 2's joystick on every pass of the
# loop, which emulation makes too slow; the replays run on ARM in the desktop
# build, and in the handheld build natively.
test-arm: arm
	cd $(ARM_BUILD)/desktop && QEMU_CPU=arm926 QEMU_SET_ENV=LD_LIBRARY_PATH=$(ARM_CLASSIC_LIBS) \
		ctest --output-on-failure -j2 -E '$(SDL12COMPAT_WORDING)'
	cd $(ARM_BUILD)/handheld && QEMU_CPU=arm1136 ctest --output-on-failure -j2 -E '^Replay\.'

# The suite must hold on a busy machine: `make test`, `make test-classic-sdl`
# and `make test-arm`, each LOAD_RUNS times in a row, while stress-ng keeps
# twice as many workers as cores busy. Each run's output is kept in
# $(BUILD)/under-load/.
LOAD_RUNS ?= 3
LOAD_TARGETS ?= test test-classic-sdl test-arm
test-under-load:
	sh scripts/install-deps.sh load
	sh scripts/under-load.sh $(LOAD_RUNS) $(BUILD)/under-load $(LOAD_TARGETS)

# The SD-card folder and its zip for the handheld, around the ARM build of
# the handheld configuration: dist/crawlway-handheld/ and dist/crawlway-handheld.zip.
handheld-package: arm
	sh scripts/install-deps.sh handheld-package
	sh scripts/handheld-package.sh $(ARM_BUILD)/handheld/crawlway dist

# Remakes the pictures and sounds, and copies the font under the name the game opens.
data: build
	$(BUILD)/makedata data
	cp $(FONT) data/arial.ttf
	cp /usr/share/doc/fonts-liberation2/copyright data/arial.ttf.LICENSE

# Remakes the application icons from their one pixel grid.
icons: build
	$(BUILD)/makeicons packaging/icons

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian source package (3.0 native) of the files git tracks, as they
# are in the working tree: build-deb/crawlway_VERSION.dsc and its tarball.
# `make deb` builds the binary package from that same tree on this machine;
# the .deb and .changes (source and binary) land in build-deb/ too.
define deb_tree
	sh scripts/install-deps.sh deb
	rm -rf build-deb
	mkdir -p build-deb/crawlway
	git ls-files -z | tar -c --null -T - | tar -x -C build-deb/crawlway
endef
dsc:
	$(deb_tree)
	cd build-deb && dpkg-source -b crawlway

deb:
	$(deb_tree)
	cd build-deb/crawlway && dpkg-buildpackage -us -uc

# Lints, installs, starts, validates and purges the package on this machine.
test-deb: deb
	bash packaging/check-deb.sh build-deb

# The checks Debian runs on an upload (packaging/deb-chain.sh), each in a
# root of its own from Debian's archive, kept in ~/.cache/crawlway-deb:
# `make sbuild` builds the source package in a clean Debian 12 root holding
# only its Build-Depends and lints source and binary; then, on what lies in
# build-deb/, `make autopkgtest` runs debian/tests/ on Debian 12 and 13,
# `make piuparts` installs, upgrades and purges, and `make reprotest` builds
# twice under different conditions and compares. `make test-deb-full` runs
# them all, and the checks of test-deb on the built package.
sbuild: dsc
	sh scripts/install-deps.sh deb-chain
	bash packaging/deb-chain.sh sbuild build-deb

AUTOPKGTEST_SUITES ?= bookworm trixie
autopkgtest:
	sh scripts/install-deps.sh deb-chain
	for suite in $(AUTOPKGTEST_SUITES); do bash packaging/deb-chain.sh autopkgtest build-deb $$suite || exit 1; done

piuparts:
	sh scripts/install-deps.sh deb-chain
	bash packaging/deb-chain.sh piuparts build-deb

reprotest:
	sh scripts/install-deps.sh deb-chain
	bash packaging/deb-chain.sh reproducible build-deb

test-deb-full: sbuild
	bash packaging/check-deb.sh build-deb
	$(MAKE) autopkgtest AUTOPKGTEST_SUITES="$(AUTOPKGTEST_SUITES)"
	$(MAKE) piuparts
	$(MAKE) reprotest

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-sanitize $(FUZZ_BUILD) build-deb $(WEB_BUILD) $(HANDHELD_BUILD) $(ARM_BUILD) dist
