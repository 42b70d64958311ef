#!/bin/sh
# The sweep: Debian's Java programs on the package's Java home, as a user meets them. It installs a list of the
# archive's Java programs and the Debian packages of this build, makes the home the machine's Java with
# update-java-alternatives (no JAVA_HOME anywhere), and runs each program's smallest meaningful job. All of it
# happens on a throw-away view of the machine's root (an overlay whose changes go to a memory file system in a
# private mount namespace), where every other installation's bin/ holds stubs that fail loudly
# (tests/support/without_installation_launchers.sh): a program that runs another installation's launcher is caught.
#
#   scripts/sweep.sh              every job
#   scripts/sweep.sh --subset     gradle, Ant and Maven with a forked compiler, a java-wrappers script and
#                                 plantuml's GUI check under a virtual screen (the packages must be installed)
#   scripts/sweep.sh <job>...     the jobs named
#
# One line per job: "ok", "failed" with the cause (the job's last line of output), "escaped" with the program of
# another installation that it started, or "skipped" with the reason; then a summary line. The exit status is 1
# when a job failed or escaped, 77 when none did but one was skipped. Downloaded packages are kept in build/sweep/archives for the next run. It needs
# root (dpkg, mount namespaces) and is not part of the tests; the subset is (Package.SweepSubset).
set -eu
cd "$(dirname "$0")/.."
top=$PWD
guard=$top/tests/support/without_installation_launchers.sh

# The jobs: name, the Debian package that brings the program, and the job itself, run by sh in an empty directory
# of its own without JAVA_HOME. A job that needs the home's bin/javac says so with "needs javac".
jobs() {
  cat <<'EOF'
gradle	gradle	printf '%s\n' "apply plugin: 'java'" >build.gradle; mkdir -p src/main/java/demo; echo 'package demo; public class Hi {}' >src/main/java/demo/Hi.java; gradle --offline --no-daemon -q compileJava && test -f build/classes/java/main/demo/Hi.class && echo compiled
ant-fork	ant	needs javac; mkdir src; echo 'public class Hi {}' >src/Hi.java; echo '<project default="c"><target name="c"><mkdir dir="out"/><javac srcdir="src" destdir="out" fork="true" includeantruntime="false"/></target></project>' >build.xml; ant -q && test -f out/Hi.class && echo compiled
mvn-fork	maven	needs javac; mkdir -p src/main/java/demo; echo 'package demo; public class Hi {}' >src/main/java/demo/Hi.java; echo '<settings><localRepository>/usr/share/maven-repo</localRepository><offline>true</offline></settings>' >settings.xml; echo '<project><modelVersion>4.0.0</modelVersion><groupId>d</groupId><artifactId>d</artifactId><version>1</version><build><plugins><plugin><artifactId>maven-compiler-plugin</artifactId><version>3.10.1</version><configuration><fork>true</fork><release>11</release></configuration></plugin><plugin><artifactId>maven-resources-plugin</artifactId><version>3.3.0</version></plugin></plugins></build></project>' >pom.xml; mvn -o -B -q -s settings.xml compile && test -f target/classes/demo/Hi.class && echo compiled
java-wrappers	libbatik-java	echo '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="2" height="2"/></svg>' >in.svg; DEBUG_WRAPPER=1 svgpp in.svg out.svg 2>&1 | grep 'Found JAVA_CMD'; grep -q rect out.svg && echo pretty-printed
plantuml-gui	plantuml	xvfb-run -a sh -c 'timeout 30 plantuml -gui .; echo "status $?"' >out 2>&1; cat out; grep -qx 'status 124' out && echo "a window for 30 s"
ant	ant	ant -version
mvn	maven	mvn -v
groovy	groovy	groovy -e 'println 6 * 7'
jython	jython	jython -c 'print 6 * 7'
clojure	clojure	clojure -e '(* 6 7)'
scala	scala	scala -e 'println(6 * 7)'
rhino	rhino	rhino -e 'print(6 * 7)'
jruby	jruby	jruby -e 'puts 6 * 7'
bsh	bsh	echo 'print(6 * 7);' >x.bsh; bsh x.bsh
kotlin	kotlin	echo 'fun main() { println(6 * 7) }' >x.kt; kotlinc x.kt -include-runtime -d x.jar 2>&1 | tail -n 2; java -jar x.jar
plantuml	plantuml	printf '@startuml\nA -> B\n@enduml\n' >x.puml; plantuml -tsvg x.puml && test -s x.svg && echo drawn
fop	fop	echo '<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format"><fo:layout-master-set><fo:simple-page-master master-name="p"><fo:region-body/></fo:simple-page-master></fo:layout-master-set><fo:page-sequence master-reference="p"><fo:flow flow-name="xsl-region-body"><fo:block>42</fo:block></fo:flow></fo:page-sequence></fo:root>' >x.fo; fop -q -fo x.fo -pdf x.pdf && test -s x.pdf && echo typeset
rasterizer	libbatik-java	echo '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="2" height="2"/></svg>' >x.svg; rasterizer x.svg && test -s x.png && echo rasterized
saxon	libsaxonb-java	echo '<a>42</a>' >x.xml; echo '<xsl:stylesheet version="2.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:template match="/">v<xsl:value-of select="a"/></xsl:template></xsl:stylesheet>' >x.xsl; saxonb-xslt -s:x.xml -xsl:x.xsl
checkstyle	checkstyle	echo 'public class Hi {}' >Hi.java; checkstyle -c /sun_checks.xml Hi.java | tail -n 2; echo checked
antlr4	antlr4	echo 'grammar G; r : ID ; ID : [a-z]+ ;' >G.g4; antlr4 G.g4 && test -f GParser.java && echo generated
jflex	jflex	printf '%%%%\n%%class L\n%%standalone\n%%%%\n[a-z]+ { }\n' >x.flex; jflex -q x.flex && test -f L.java && echo generated
javacc	javacc	printf 'PARSER_BEGIN(P) public class P {} PARSER_END(P)\nTOKEN : { <A: "a"> }\nvoid s() : {} { <A> }\n' >x.jj; javacc x.jj && test -f P.java && echo generated
cup	cup	printf 'terminal A;\nnon terminal s;\ns ::= A;\n' >x.cup; cup <x.cup && test -f parser.java && echo generated
jlex	jlex	printf '%%%%\n%%%%\n[a-z]+ { }\n' >x.lex; jlex x.lex && test -f x.lex.java && echo generated
sablecc	sablecc	printf 'Package x;\nTokens\n a = %s;\nProductions\n s = a;\n' "'a'" >x.sablecc; java -jar /usr/share/java/sablecc.jar x.sablecc >/dev/null && test -f x/parser/Parser.java && echo generated
jasmin	jasmin-sable	printf '.class public Hi\n.super java/lang/Object\n' >Hi.j; jasmin Hi.j && test -f Hi.class && echo assembled
derby	derby-tools	echo "connect 'jdbc:derby:memory:x;create=true'; values 6 * 7; exit;" >x.sql; ij x.sql | grep -w 42
hsqldb	hsqldb-utils	printf 'urlid m\nurl jdbc:hsqldb:mem:m\nusername SA\npassword\n' >rc; hsqldb-sqltool --rcFile=rc --sql='call 6 * 7;' m
sqlline	sqlline	sqlline --help 2>&1 | head -n 1
tomcat	tomcat10-common	sh -c '. /usr/libexec/tomcat10/tomcat-locate-java.sh && /usr/share/tomcat10/bin/version.sh' | grep -E 'Server number|JVM Version'
activemq	activemq	activemq --version 2>&1 | tail -n 2
zookeeper	zookeeper	/usr/share/zookeeper/bin/zkServer.sh version 2>&1 | tail -n 1
pdftk	pdftk-java	printf '%%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 9 9]>>endobj\ntrailer<</Root 1 0 R>>\n%%%%EOF\n' >x.pdf; pdftk x.pdf dump_data | grep NumberOfPages
ditaa	ditaa	printf '+---+\n| a |\n+---+\n' >x.txt; jarwrapper /usr/bin/ditaa x.txt x.png >/dev/null && test -s x.png && echo drawn
proguard	proguard-cli	printf '%s\n' '-injars /usr/share/java/commons-cli.jar' '-outjars out.jar' '-libraryjars <java.home>/jmods/java.base.jmod(!**.jar;!module-info.class)' '-keep public class org.apache.commons.cli.DefaultParser { public *; }' '-dontwarn' >x.pro; proguard @x.pro >/dev/null && test -s out.jar && echo shrunk
closure-compiler	closure-compiler	echo 'function f(a) { return a * 7; } console.log(f(6));' >x.js; closure-compiler --js x.js
yui-compressor	yui-compressor	echo 'function f(a) { return a * 7; }' >x.js; yui-compressor x.js
trang	trang	echo '<element name="a" xmlns="http://relaxng.org/ns/structure/1.0"><text/></element>' >x.rng; trang x.rng x.xsd && test -s x.xsd && echo converted
jing	jing	echo '<element name="a" xmlns="http://relaxng.org/ns/structure/1.0"><text/></element>' >x.rng; echo '<a>42</a>' >x.xml; jing x.rng x.xml && echo valid
scomp	libxmlbeans-java	needs javac; echo '<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:x"><xs:element name="a" type="xs:string"/></xs:schema>' >x.xsd; scomp -out x.jar x.xsd && test -s x.jar && echo compiled
mkgmap	mkgmap	mkgmap --version 2>&1 | tail -n 1
osmosis	osmosis	osmosis -v 2>&1 | tail -n 1
apktool	apktool	apktool --version
smali	smali	printf '.class public LHi;\n.super Ljava/lang/Object;\n' >Hi.smali; smali assemble Hi.smali -o x.dex && test -s x.dex && echo assembled
bnd	bnd	bnd version
EOF
}
subset="gradle ant-fork mvn-fork java-wrappers plantuml-gui"
selected=""
case "${1:-}" in
  --subset) selected=$subset ;;
  "") selected=$(jobs | cut -f1 | tr '\n' ' ') ;;
  *) selected="$*" ;;
esac

if [ -z "${SWEEP_INSIDE:-}" ]; then
  if [ "${1:-}" = --subset ]; then
    # The subset runs among the tests: what it installs must be on the machine already (scripts/test.sh).
    [ "$(id -u)" -eq 0 ] || { echo "SKIPPED: dpkg installs only as root, even into a throw-away view of the root"; exit 77; }
    for package in gradle ant maven libbatik-java plantuml xvfb xauth; do
      dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        { echo "SKIPPED: $package is not installed (scripts/test.sh installs it)"; exit 77; }
    done
  fi
  [ "$(id -u)" -eq 0 ] || { echo "The sweep installs packages with dpkg in a throw-away view of the root: run it as root." >&2; exit 2; }
  # The packages of this build, made with the build's own cpack configuration (scripts/package.sh makes one).
  [ -f build/default/CPackConfig.cmake ] || scripts/package.sh >/dev/null
  grep -q '^set(CPACK_GENERATOR' build/default/CPackConfig.cmake || { echo "no package configuration" >&2; exit 2; }
  [ -n "${SWEEP_BUILT:-}" ] || cmake --build --preset default >/dev/null
  debs=$top/build/sweep/debs
  rm -rf "$debs"
  mkdir -p "$debs" "$top/build/sweep/archives/partial" "$top/build/sweep/tmp"
  cpack -G DEB --config build/default/CPackConfig.cmake -B "$debs" >"$top/build/sweep/cpack.log" 2>&1 ||
    { cat "$top/build/sweep/cpack.log"; exit 2; }
  SWEEP_INSIDE=1 exec unshare -m --propagation private "$top/scripts/sweep.sh" "$@"
fi

# Inside the namespace: the view of the root.
sweep=$top/build/sweep
view=$(mktemp -d "$sweep/tmp/view-XXXXXX")
mount -t tmpfs tmpfs "$view"
mkdir "$view/upper" "$view/work" "$view/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$view/upper,workdir=$view/work" "$view/root"
r=$view/root
mount -t proc proc "$r/proc"
mount --rbind /dev "$r/dev"
mount --bind "$sweep/archives" "$r/var/cache/apt/archives"
for dir in "$sweep/debs" "$(dirname "$guard")"; do
  mkdir -p "$r$dir"
  mount --bind "$dir" "$r$dir"
done
home_name=$(dpkg-deb -c "$sweep"/debs/*-kit_*.deb | sed -n 's|.* \./usr/lib/jvm/\([^/]*\)/$|\1|p' | head -n 1)
h=/usr/lib/jvm/$home_name
in_root() { chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

# The programs: every package of the selected jobs, refused where it would bring a Java runtime of its own.
packages=$(jobs | awk -F '\t' -v sel=" $selected " 'index(sel, " " $1 " ") { print $2 }' | sort -u | tr '\n' ' ')
packages="$packages xvfb xauth"
in_root apt-get install -s --no-install-recommends $packages >"$sweep/simulation.log" 2>&1 ||
  { tail -n 5 "$sweep/simulation.log"; echo "apt-get cannot install: $packages" >&2; exit 2; }
runtimes=$(sed -n 's/^Inst \(openjdk-[^ ]*\|[^ ]*temurin[^ ]*\|[^ ]*-jdk[^ ]*\|[^ ]*-jre[^ ]*\) .*/\1/p' "$sweep/simulation.log" |
  grep -vxE 'default-jre(-headless)?' || true)
[ -z "$runtimes" ] || { echo "The programs would bring Java runtimes of their own: $runtimes" >&2; exit 2; }
in_root apt-get install -y -q --no-install-recommends $packages >"$sweep/install.log" 2>&1 ||
  { tail -n 20 "$sweep/install.log"; echo "apt-get install failed" >&2; exit 2; }
in_root dpkg -i "$sweep"/debs/*.deb >"$sweep/dpkg.log" 2>&1 || { cat "$sweep/dpkg.log"; exit 2; }
in_root update-java-alternatives --set "$home_name" >>"$sweep/dpkg.log" 2>&1 || true
echo "sweep: $(echo $packages | wc -w) packages installed, $home_name chosen as the machine's Java"

ok=0 failed=0 escaped=0 skipped=0 count=0
for job in $selected; do
  line=$(jobs | awk -F '\t' -v j="$job" '$1 == j')
  [ -n "$line" ] || { echo "unknown job $job" >&2; exit 2; }
  package=$(echo "$line" | cut -f2)
  command=$(echo "$line" | cut -f3-)
  count=$((count + 1))
  case $command in
    "needs javac; "*)
      command=${command#needs javac; }
      if [ ! -e "$r$h/bin/javac" ]; then
        printf '%-8s %-17s %s\n' skipped "$job" "waits on the home's bin/javac (the installation's tools)"
        skipped=$((skipped + 1))
        continue
      fi ;;
  esac
  dir=/tmp/sweep/$job
  mkdir -p "$r$dir" "$r/tmp/sweep/home"
  status=0
  TMPDIR=$sweep/tmp timeout 300 "$guard" "$r/usr/lib/jvm" --keep "$r$h" -- chroot "$r" env -i \
    PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 HOME=/tmp/sweep/home TMPDIR=/tmp \
    sh -c "cd $dir && { $command ; }" >"$sweep/$job.log" 2>&1 </dev/null || status=$?
  last=$(grep -v '^[[:space:]]*$' "$sweep/$job.log" | tail -n 1 | cut -c1-110)
  # The cause of a failure: the first line that names an error, else the last line.
  cause=$(grep -iE -m 1 'error|exception|not found' "$sweep/$job.log" | cut -c1-110 || true)
  if grep -q '^GUARD' "$sweep/$job.log" || [ "$status" = 98 ]; then
    started=$(sed -n "s/^GUARD: an installation's own launcher was started: \([^ ]*\).*/\1/p" "$sweep/$job.log" | head -n 1)
    # A java-wrappers script that names the runtime it wants is given that runtime, whatever the machine's choice.
    flavour=$(chroot "$r" dpkg -L "$package" | grep '^/usr/bin/.' | while read -r program; do
      sed -n 's/^[[:space:]]*find_java_runtime \([a-z][a-z0-9]*\( [a-z][a-z0-9]*\)*\).*/\1/p' "$r$program" 2>/dev/null; done | head -n 1)
    printf '%-8s %-17s %s\n' escaped "$job" "ran ${started:-another installation's launcher} ($package)${flavour:+: its script asks java-wrappers for the runtime named $flavour}"
    escaped=$((escaped + 1))
  elif [ "$status" = 0 ]; then
    printf '%-8s %-17s %s\n' ok "$job" "$last"
    ok=$((ok + 1))
  else
    printf '%-8s %-17s %s\n' failed "$job" "status $status: ${cause:-$last}"
    failed=$((failed + 1))
  fi
done
echo "sweep: $count jobs, $ok ok, $failed failed, $escaped escaped, $skipped skipped (logs in build/sweep/<job>.log)"
[ "$failed" = 0 ] && [ "$escaped" = 0 ] || exit 1
[ "$skipped" = 0 ] || exit 77
